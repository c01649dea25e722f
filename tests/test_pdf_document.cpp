// PdfDocument: a PDF opened once, unlocked, counted; moved without a second
// close; opened again by other threads only while it is the same file.
#include "pdf_document.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <cstdio>

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// How many descriptors of this process are open on path.
int open_descriptors(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    return count;
}

}  // namespace

class PdfDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opens_or_refuses_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("pages");  // 0: refused
        QTest::addColumn<bool>("locked");
        QTest::newRow("plain") << "plain" << "" << 3 << false;
        QTest::newRow("locked, right password") << "locked" << "secret" << 2 << false;
        QTest::newRow("locked, none given") << "locked" << "" << 0 << true;
        QTest::newRow("locked, wrong password") << "locked" << "Secret" << 0 << true;
        QTest::newRow("not a PDF") << "text" << "" << 0 << false;
        QTest::newRow("missing") << "missing" << "" << 0 << false;
        QTest::newRow("a folder") << "folder" << "" << 0 << false;
    }
    // Every thread's copy is unlocked with the bytes that unlocked the first.
    void opens_or_refuses()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, typed);
        QFETCH(int, pages);
        QFETCH(bool, locked);
        TempWorkDir work;
        const QString path = work.file(fixture + QStringLiteral(".pdf"));
        if (fixture == QLatin1String("plain"))
            make_pdf(path, Sizes(3, {100, 120}));
        else if (fixture == QLatin1String("locked"))
            make_locked_pdf(path, Sizes(2, {100, 120}), "secret", true);
        else if (fixture == QLatin1String("text"))
            write_bytes(path, "%PDF-1.7\nnot really\n");
        else if (fixture == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));

        const Result<PdfDocument> opened = PdfDocument::open(path, typed);
        if (pages == 0) {
            QVERIFY(!opened);
            QVERIFY(!opened.value);
            QCOMPARE(opened.failure.is_locked(), locked);
            QVERIFY2(opened.failure.reason().contains(path), qPrintable(opened.failure.reason()));
            QVERIFY(!opened.failure.is_system());
            return;
        }
        VERIFY_DONE(opened.failure);
        const PdfDocument &pdf = opened.value;
        QVERIFY(pdf);
        QCOMPARE(pdf.page_count(), pages);
        QCOMPARE(pdf.path(), path);
        QCOMPARE(pdf.unlock_bytes().isEmpty(), typed.isEmpty());
        const Result<PdfDocument> again = pdf.open_again();
        VERIFY_DONE(again.failure);
        QCOMPARE(again.value.page_count(), pages);
        QVERIFY(again.value.context() != pdf.context());
        QCOMPARE(again.value.unlock_bytes(), pdf.unlock_bytes());
    }

    // The file is held by one descriptor per open copy, and let go exactly
    // when the last holder goes, however often the handle moved.
    void moves_and_closes_once()
    {
        TempWorkDir work;
        const QString path = work.file("book.pdf");
        make_pdf(path, Sizes(4, {100, 120}));
        make_pdf(work.file("other.pdf"), Sizes(1, {100, 120}));
        {
            Result<PdfDocument> opened = PdfDocument::open(path);
            VERIFY_DONE(opened.failure);
            QCOMPARE(open_descriptors(path), 1);
            PdfDocument moved(std::move(opened.value));
            QVERIFY(!opened.value);
            QVERIFY(!opened.value.context());
            QVERIFY(moved);
            QCOMPARE(moved.page_count(), 4);

            Result<PdfDocument> other = PdfDocument::open(work.file("other.pdf"));
            VERIFY_DONE(other.failure);
            other.value = std::move(moved);  // other.pdf is let go here
            QVERIFY(!moved);
            QCOMPARE(open_descriptors(work.file("other.pdf")), 0);
            QCOMPARE(other.value.page_count(), 4);

            Result<PdfDocument> copy = other.value.open_again();
            VERIFY_DONE(copy.failure);
            QCOMPARE(open_descriptors(path), 2);
            QVERIFY(other.value.renew());  // the old copy closed, a new one open
            QCOMPARE(open_descriptors(path), 2);
        }
        QCOMPARE(open_descriptors(path), 0);
    }

    // Another file put in its place is not taken for it: opening again
    // fails, and renewing keeps the copy it has.
    void another_file_in_its_place()
    {
        TempWorkDir work;
        const QString path = work.file("book.pdf");
        make_pdf(path, Sizes(3, {100, 120}));
        Result<PdfDocument> opened = PdfDocument::open(path);
        VERIFY_DONE(opened.failure);
        fz_document *before = opened.value.document();
        make_pdf(work.file("shorter.pdf"), Sizes(2, {100, 120}));
        QCOMPARE(std::rename(QFile::encodeName(work.file("shorter.pdf")).constData(), QFile::encodeName(path).constData()), 0);

        const Result<PdfDocument> again = opened.value.open_again();
        QVERIFY(!again);
        QVERIFY(!again.value);
        QVERIFY2(again.failure.reason().contains(path), qPrintable(again.failure.reason()));
        QVERIFY(!opened.value.renew());
        QCOMPARE(opened.value.document(), before);
        QCOMPARE(opened.value.page_count(), 3);
    }
};

QTEST_GUILESS_MAIN(PdfDocumentTest)
#include "test_pdf_document.moc"
