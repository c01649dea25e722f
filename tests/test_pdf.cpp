// PdfInit and Pdf2Png: the page-image folder, the page files, the reports in
// page order, the failures, parallel rendering and stopping.
#include "folders.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

extern "C" {
#include <mupdf/fitz.h>
}

using Sizes = std::vector<std::pair<int, int>>;
using Pairs = QList<QPair<int, int>>;

namespace {

QString page_file(const QString &folder, int index)
{
    return folder + QStringLiteral("/page_%1.png").arg(index);
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList sorted_entries(const QString &folder)
{
    QStringList names = list_folder(folder).value_or(QStringList());
    names.sort();
    return names;
}

// What one finished conversion left behind.
struct Run {
    Pairs reports;
    QStringList printed;
    QString failure;
};

// Converts in a started thread, as the program does, and waits for the end.
Run convert(const QString &pdf, int threads = 0)
{
    PdfInit init(pdf);
    Run run;
    if (!init.error.isEmpty()) {
        run.failure = init.error;
        return run;
    }
    Pdf2Png worker(init);
    worker.render_threads = threads;
    QObject::connect(&worker, &Worker::trigger, [&run](int index, int count) { run.reports.append({index, count}); });
    StdoutCapture capture;
    worker.start();
    worker.wait();
    run.printed = capture.lines();
    run.failure = worker.failure_reason();
    return run;
}

Pairs pairs_for(int count)
{
    Pairs pairs;
    for (int i = 0; i < count; ++i)
        pairs.append({i, count});
    return pairs;
}

// Page `index` rendered the way MuPDF's own tools are asked to: scale 2, RGB,
// no alpha, saved with fz_save_pixmap_as_png.
QByteArray reference_png(const QString &pdf, int index, const QString &scratch)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_document *doc = fz_open_document(ctx, QFile::encodeName(pdf).constData());
    fz_page *page = fz_load_page(ctx, doc, index);
    fz_pixmap *pixmap = fz_new_pixmap_from_page(ctx, page, fz_pre_rotate(fz_scale(2, 2), 0), fz_device_rgb(ctx), 0);
    fz_save_pixmap_as_png(ctx, pixmap, QFile::encodeName(scratch).constData());
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return read_all(scratch);
}

}  // namespace

class PdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void page_is_twice_its_size_in_rgb()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        make_pdf(pdf, {{300, 400}});
        const Run run = convert(pdf);
        QCOMPARE(run.failure, QString());
        const QString png = page_file(dir.filePath(QStringLiteral("导出图片")), 0);
        const PixelSample info = image_info(png);
        QCOMPARE(info.width, 600);
        QCOMPARE(info.height, 800);
        QCOMPARE(info.bands, 3);
        QCOMPARE(read_all(png), reference_png(pdf, 0, dir.filePath(QStringLiteral("reference.png"))));
    }

    void pages_are_written_and_reported_in_order_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("threads");
        QTest::newRow("3 pages, 1 thread") << 3 << 1;
        QTest::newRow("3 pages, one per core") << 3 << 0;
        QTest::newRow("11 pages, 2 threads") << 11 << 2;
    }
    void pages_are_written_and_reported_in_order()
    {
        QFETCH(int, pages);
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        make_pdf(pdf, Sizes(size_t(pages), {100, 120}));
        const Run run = convert(pdf, threads);
        QCOMPARE(run.failure, QString());
        QCOMPARE(run.reports, pairs_for(pages));
        QCOMPARE(run.printed, QStringList{QStringLiteral("图片导出成功")});
        QStringList expected;
        for (int i = 0; i < pages; ++i)
            expected << QStringLiteral("page_%1.png").arg(i);  // page_10, never page_010
        expected.sort();
        QCOMPARE(sorted_entries(dir.filePath(QStringLiteral("导出图片"))), expected);
    }

    void folder_is_never_emptied()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        QDir().mkpath(out + QStringLiteral("/sub"));
        QFile notes(out + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();

        const QString ten = dir.filePath(QStringLiteral("ten.pdf"));
        const QString five = dir.filePath(QStringLiteral("five.pdf"));
        make_pdf(ten, Sizes(10, {200, 100}));
        make_pdf(five, Sizes(5, {100, 200}));
        QCOMPARE(convert(ten).failure, QString());
        QCOMPARE(convert(five).failure, QString());

        for (int i = 0; i < 10; ++i) {
            const PixelSample info = image_info(page_file(out, i));
            QCOMPARE(info.width, i < 5 ? 200 : 400);  // the second PDF's pages, then the first's
        }
        QCOMPARE(read_all(out + QStringLiteral("/notes.txt")), QByteArray("keep me"));
        QVERIFY(QFileInfo(out + QStringLiteral("/sub")).isDir());
        QCOMPARE(sorted_entries(out).size(), 12);
    }

    void pdf_without_pages_writes_nothing_and_succeeds()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
        make_pdf(pdf, {});
        PdfInit init(pdf);
        QCOMPARE(init.error, QString());
        QCOMPARE(init.page_num, 0);
        const Run run = convert(pdf);
        QCOMPARE(run.failure, QString());
        QVERIFY(run.reports.isEmpty());
        QCOMPARE(run.printed, QStringList{QStringLiteral("图片导出成功")});
        QCOMPARE(sorted_entries(dir.filePath(QStringLiteral("导出图片"))), QStringList());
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
            QByteArray bytes = read_all(pdf);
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

        PdfInit init(pdf);
        QVERIFY2(init.error.contains(message), qPrintable(init.error));
        QVERIFY2(init.error.contains(pdf), qPrintable(init.error));
        QVERIFY(!init.doc);
        // The folder comes first, whatever the file turns out to be.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("导出图片"))).isDir());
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

    void threads_write_what_one_thread_writes()
    {
        QTemporaryDir dir;
        Sizes sizes;
        for (int i = 0; i < 14; ++i)
            sizes.push_back({150 + 37 * i, 400 - 11 * i});
        QMap<int, Run> runs;
        for (int threads : {1, 2, 3}) {
            const QString folder = dir.filePath(QString::number(threads));
            QDir().mkpath(folder);
            make_pdf(folder + QStringLiteral("/a.pdf"), sizes);
            runs[threads] = convert(folder + QStringLiteral("/a.pdf"), threads);
            QCOMPARE(runs[threads].failure, QString());
        }
        for (int threads : {2, 3}) {
            QCOMPARE(runs[threads].reports, runs[1].reports);
            for (int i = 0; i < 14; ++i) {
                const QByteArray one = read_all(page_file(dir.filePath(QStringLiteral("1/导出图片")), i));
                QVERIFY(!one.isEmpty());
                QVERIFY2(one == read_all(page_file(dir.filePath(QStringLiteral("%1/导出图片").arg(threads)), i)),
                         qPrintable(QStringLiteral("page %1 differs with %2 threads").arg(i).arg(threads)));
            }
        }
    }

    void stop_leaves_only_whole_files_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("1 thread") << 1;
        QTest::newRow("2 threads") << 2;
    }
    void stop_leaves_only_whole_files()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        const int pages = 40;
        make_pdf(pdf, Sizes(size_t(pages), {595, 842}));
        PdfInit init(pdf);
        Pdf2Png worker(init);
        worker.render_threads = threads;
        Pairs reports;
        // Asked to stop as soon as the first page is reported, from the worker's side.
        QObject::connect(&worker, &Worker::trigger, [&](int index, int count) {
            reports.append({index, count});
            worker.requestInterruption();
        });
        StdoutCapture capture;
        worker.start();
        QVERIFY(worker.wait(60000));
        const QStringList printed = capture.lines();

        QVERIFY(printed.isEmpty());
        QVERIFY(!worker.has_failed());
        QVERIFY2(reports.size() < pages, "the job did not stop");
        for (int i = 0; i < reports.size(); ++i)
            QCOMPARE(reports[i], qMakePair(i, pages));
        const QStringList entries = sorted_entries(out);
        QCOMPARE(entries.size(), reports.size());  // every page written was reported, no temporary file
        for (int i = 0; i < reports.size(); ++i) {
            QImageReader reader(page_file(out, i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.size(), QSize(1190, 1684));
        }
    }
};

QTEST_MAIN(PdfTest)
#include "test_pdf.moc"
