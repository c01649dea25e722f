// Conversions refusing and failing: PDFs without a readable page or
// that cannot be opened, failed pages, pages too large, page files that cannot be written.
#include "pdf_support.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>
#include <vips/vips8>

namespace {

// A one-page PDF: a square page of `points` points covered by a small
// baseline JPEG whose frame header claims width x height, which MuPDF
// decodes at the claimed size, the missing data padded.
void make_pdf_with_claiming_jpeg(const QString &path, int points, int width, int height)
{
    ensure_vips();
    void *buffer = nullptr;
    size_t size = 0;
    (vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)) + 200)
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", 90));
    QByteArray jpeg(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    const int frame = jpeg.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
    make_pdf_with_jpeg(path, points, jpeg, width, height);
}

}  // namespace

class PdfFailuresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pdf_without_a_readable_page_is_refused_at_open_data()
    {
        QTest::addColumn<long long>("count");  // the page tree's /Count; -2: a document of no pages
        QTest::newRow("no pages") << -2LL;
        QTest::newRow("count 0 over a page") << 0LL;
        QTest::newRow("count -1") << -1LL;
        QTest::newRow("count -2147483648") << -2147483648LL;
        QTest::newRow("count 2147483647") << 2147483647LL;
        QTest::newRow("more pages than the file has bytes") << 1000000LL;
    }
    void pdf_without_a_readable_page_is_refused_at_open()
    {
        QFETCH(long long, count);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        if (count == -2)
            make_pdf(pdf, {});
        else
            make_pdf_with_page_count(pdf, {{100, 120}}, count);
        const Result<Job> job = prepare(conversion_of(pdf));
        QVERIFY2(job.failure.reason().contains(QStringLiteral("没有可以读取的页面")), qPrintable(job.failure.reason()));
        QVERIFY2(job.failure.reason().contains(pdf), qPrintable(job.failure.reason()));
        QVERIFY(!job.value.worker);

        // A worker made from it anyway writes and reports nothing.
        const Run run = convert(pdf);
        QVERIFY(run.failure.contains(QStringLiteral("没有可以读取的页面")));
        QVERIFY(run.reports.isEmpty());
        QVERIFY(run.printed.isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("导出图片"))));
    }

    void page_tree_claiming_more_pages_than_it_holds()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        const int claimed = 400;
        make_pdf_with_page_count(pdf, Sizes(3, {100, 100}), claimed);
        QVERIFY(QFileInfo(pdf).size() >= claimed);  // not absurd: the file could hold that many
        const Run run = convert(pdf, 2);
        QCOMPARE(run.reports, pairs_for(claimed));
        QVERIFY(run.printed.isEmpty());
        QCOMPARE(sorted_entries(out), (QStringList{"page_0.png", "page_1.png", "page_2.png"}));
        // One reason for all the missing pages, said once.
        QVERIFY2(run.failure.startsWith(QStringLiteral("有397页没能导出成图片，原因相同：\n第4页（%1）：")
                                            .arg(page_file(out, 3))),
                 qPrintable(run.failure));
        QCOMPARE(run.failure.count(QStringLiteral("第")), 1);
    }

    void pdf_that_cannot_be_opened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "gone.pdf" << "missing" << "找不到PDF文件";
        QTest::newRow("folder named x.pdf") << "x.pdf" << "folder" << "是一个文件夹";
        QTest::newRow("zero bytes") << "zero.pdf" << "empty" << "是空文件";
        QTest::newRow("text, not a PDF") << "text.pdf" << "text" << "不是PDF文件，或者文件已损坏";
        QTest::newRow("damaged") << "broken.pdf" << "damaged" << "不是PDF文件，或者文件已损坏";
        QTest::newRow("password") << "secret.pdf" << "password" << "设有密码";
        QTest::newRow("unreadable") << "locked.pdf" << "unreadable" << "无法读取PDF文件";
    }
    void pdf_that_cannot_be_opened()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(name);
        auto write = [&pdf](const QByteArray &bytes) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        if (kind == QLatin1String("folder")) {
            QDir().mkdir(pdf);
        } else if (kind == QLatin1String("empty")) {
            write(QByteArray());
        } else if (kind == QLatin1String("text")) {
            write("Meeting notes, nothing more.\n");
        } else if (kind == QLatin1String("damaged")) {
            // A good PDF's header, then the middle of it overwritten with zeros.
            make_pdf(pdf, {{100, 100}, {100, 100}});
            QByteArray bytes = read_bytes(pdf);
            bytes = bytes.left(9) + QByteArray(bytes.size() - 9, '\0');
            write(bytes);
        } else if (kind == QLatin1String("password")) {
            make_pdf(pdf, {{100, 100}}, QStringLiteral("secret"));
        } else if (kind == QLatin1String("unreadable")) {
            make_pdf(pdf, {{100, 100}});
            QFile::setPermissions(pdf, QFileDevice::WriteOwner);
            if (QFile(pdf).open(QIODevice::ReadOnly))
                QSKIP("this user can read any file");
        }

        const Result<Job> job = prepare(conversion_of(pdf));
        QVERIFY2(job.failure.reason().contains(message), qPrintable(job.failure.reason()));
        QVERIFY2(job.failure.reason().contains(pdf), qPrintable(job.failure.reason()));
        // Only a locked PDF makes the window ask for its password again.
        QCOMPARE(job.failure.is_locked(), kind == QLatin1String("password"));
        QVERIFY(!job.value.worker);
        // Only a PDF that opens gets its page folder: a refused one leaves nothing.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("导出图片"))));
    }

    void failed_pages_are_reported_after_the_others_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("bad_page");
        QTest::addColumn<int>("threads");
        QTest::newRow("page missing from the page tree") << "tree" << 3 << 1;
        QTest::newRow("page missing, 2 threads") << "tree" << 3 << 2;
        QTest::newRow("page file cannot be written") << "write" << 1 << 2;
    }
    void failed_pages_are_reported_after_the_others()
    {
        QFETCH(QString, fault);
        QFETCH(int, bad_page);
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        if (fault == QLatin1String("tree")) {
            make_pdf_with_missing_page(pdf, Sizes(3, {100, 100}));
        } else {
            make_pdf(pdf, Sizes(4, {100, 100}));
            QDir().mkpath(page_file(out, bad_page));  // a folder takes the page file's name
        }
        const Run run = convert(pdf, threads);
        QCOMPARE(run.reports, pairs_for(4));  // the job goes on past the bad page
        QVERIFY(run.printed.isEmpty());       // no success line
        QVERIFY2(run.failure.contains(QStringLiteral("第%1页").arg(bad_page + 1)), qPrintable(run.failure));
        QVERIFY2(run.failure.contains(page_file(out, bad_page)), qPrintable(run.failure));
        for (int i = 0; i < 4; ++i)
            if (i != bad_page)
                QCOMPARE(image_info(page_file(out, i)).width, 200);
        // No temporary file left behind; in the write case the folder keeps the bad page's name.
        QStringList expected;
        for (int i = 0; i < 4; ++i)
            if (i != bad_page || fault == QLatin1String("write"))
                expected << QStringLiteral("page_%1.png").arg(i);
        QCOMPARE(sorted_entries(out), expected);
    }

    void pages_beyond_the_largest_size_fail_by_name()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        make_pdf(pdf, {{100, 100}, {14401, 100}, {14400, 10}, {40000, 40000}, {2147483647, 100}, {100, 100}});
        const Run run = convert(pdf, 2);
        QCOMPARE(run.reports, pairs_for(6));
        QVERIFY(run.printed.isEmpty());
        QVERIFY2(run.failure.startsWith(QStringLiteral("有3页没能导出成图片：")), qPrintable(run.failure));
        QVERIFY2(run.failure.contains(QStringLiteral("第2页（%1）：页面太大（14401 × 100 点）").arg(page_file(out, 1))),
                 qPrintable(run.failure));
        QVERIFY2(run.failure.contains(QStringLiteral("第4页（%1）：页面太大（40000 × 40000 点）").arg(page_file(out, 3))),
                 qPrintable(run.failure));
        QVERIFY2(run.failure.contains(QStringLiteral("第5页（%1）：页面太大（").arg(page_file(out, 4))),
                 qPrintable(run.failure));
        // The largest page the format allows is converted, and so are the pages after the bad ones.
        QCOMPARE(sorted_entries(out), (QStringList{"page_0.png", "page_2.png", "page_5.png"}));
        QCOMPARE(image_info(page_file(out, 2)).width, 28800);
        QCOMPARE(image_info(page_file(out, 5)).width, 200);
    }

    // A page whose image needs more than a rendering thread may hold, which
    // MuPDF may draw on without (as it does in bands): it fails by name,
    // leaves no file, and a page file of that name from before stays as it was.
    void page_over_its_memory_leaves_no_file_data()
    {
        QTest::addColumn<long long>("band_bytes");  // 0: the page is drawn whole
        QTest::addColumn<bool>("earlier");           // a page file of that name is there before
        QTest::newRow("whole") << 0LL << false;
        QTest::newRow("bands") << (1LL << 20) << false;
        QTest::newRow("bands, over an earlier file") << (1LL << 20) << true;
    }
    void page_over_its_memory_leaves_no_file()
    {
        QFETCH(long long, band_bytes);
        QFETCH(bool, earlier);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("bomb.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        make_pdf_with_claiming_jpeg(pdf, 1000, 8000, 8000);  // 2000 x 2000 pixels at 144 dpi
        QByteArray before;
        if (earlier) {
            QVERIFY(QDir().mkpath(out));
            make_image(page_file(out, 0), 30, 20);
            before = read_bytes(page_file(out, 0));
        }
        ConvertSettings settings;
        settings.page_memory = size_t(8) << 20;
        if (band_bytes > 0)
            settings.band_bytes = band_bytes;
        Pdf2Png worker(opened_pdf(pdf), settings);
        worker.run();
        const QString failure = worker.failure_reason();
        QVERIFY2(failure.contains(QStringLiteral("第1页（%1）").arg(page_file(out, 0))), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("需要的内存太多（超过 8 MB）")), qPrintable(failure));
        QCOMPARE(sorted_entries(out), earlier ? QStringList {"page_0.png"} : QStringList());
        if (earlier)
            QCOMPARE(read_bytes(page_file(out, 0)), before);
    }

    void page_files_that_cannot_be_written_are_named_once_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("message");
        // The job writes through the folder it opened, which is gone after its first page.
        QTest::newRow("folder replaced by a file") << "file" << "文件或文件夹不存在";
        QTest::newRow("folder removed") << "removed" << "文件或文件夹不存在";
        QTest::newRow("read-only folder") << "read-only" << "没有权限";
        QTest::newRow("read-only folder in a read-only folder") << "both read-only" << "没有权限";
    }
    void page_files_that_cannot_be_written_are_named_once()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        const bool read_only = blocker.endsWith(QLatin1String("read-only"));
        if (read_only && geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir dir;
        const QString docs = dir.filePath(QStringLiteral("docs"));
        const QString pdf = docs + QStringLiteral("/a.pdf");
        const QString out = docs + QStringLiteral("/导出图片");
        QDir().mkpath(docs);
        make_pdf(pdf, Sizes(10, {100, 100}));
        // One rendering thread: the first page is reported before the second is drawn.
        ConvertSettings settings;
        settings.render_threads = 1;
        Pdf2Png worker(opened_pdf(pdf), settings);
        const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto locked = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        // The folder is taken when the job starts: it is blocked once the job holds it.
        bool blocked = false;
        QObject::connect(
            &worker, &Worker::file_written, &worker,
            [&](const QString &) {
                if (std::exchange(blocked, true))
                    return;
                if (blocker == QLatin1String("file") || blocker == QLatin1String("removed"))
                    QDir(out).removeRecursively();  // with the record the job keeps there
                if (blocker == QLatin1String("file"))
                    write_bytes(out, "a file where the folder was");
                if (read_only)
                    QFile::setPermissions(out, locked);
                if (blocker == QLatin1String("both read-only"))
                    QFile::setPermissions(docs, locked);
            },
            Qt::DirectConnection);
        Pairs reports;
        QObject::connect(&worker, &Worker::trigger, [&](int index, int count) { reports.append({index, count}); });
        worker.start();
        worker.wait();
        QFile::setPermissions(docs, writable);
        if (read_only)
            QFile::setPermissions(out, writable);

        QCOMPARE(reports, pairs_for(10));
        const QString failure = worker.failure_reason();
        QVERIFY2(failure.startsWith(QStringLiteral("有9页没能导出成图片，原因相同：\n第2页（%1）：无法写入：")
                                        .arg(page_file(out, 1))),
                 qPrintable(failure));
        QVERIFY2(failure.contains(message), qPrintable(failure));
        QCOMPARE(failure.count(QStringLiteral("第")), 1);
        QVERIFY2(!failure.contains(QStringLiteral(".lumarel")) && !failure.contains(QStringLiteral(".part")),
                 qPrintable(failure));
        QVERIFY(failure.section(QLatin1Char('\n'), -1).startsWith(QLatin1Char('(')));  // the system's own text last
        // No temporary file stays behind.
        QCOMPARE(sorted_entries(docs), blocker == QLatin1String("removed") ? QStringList{"a.pdf"}
                                                                          : (QStringList{"a.pdf", "导出图片"}));
    }
};

QTEST_MAIN(PdfFailuresTest)
#include "test_pdf_failures.moc"
