// A PDF given to long, column or grid on the command line: its pages drawn
// straight into the stitched images, the same pixels as converting it and
// stitching the page files, with no page file written anywhere.
#include "cli_support.h"
#include "output_names.h"
#include "vips_setup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <vips/vips8>

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// Pages of different sizes, so that columns are ragged and grid cells padded.
const Sizes kSizes {{100, 120}, {150, 90}, {80, 200}, {120, 120}, {90, 61}};

vips::VImage load(const QString &path)
{
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

// Hidden files too, but for the record of what the jobs wrote.
QStringList files_in(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral(".lumarel-pages"));
    return names;
}

QStringList names_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file of the two folders the same: names, sizes, bands, pixels and
// resolution; those made straight from the PDF pass the strict readers.
void compare_outputs(const QString &made, const QString &expected)
{
    const QStringList names = files_in(expected);
    QVERIFY(!names.isEmpty());
    QCOMPARE(files_in(made), names);
    QCOMPARE(output_png_problems(made), QString());
    for (const QString &name : names) {
        const vips::VImage a = load(made + '/' + name);
        const vips::VImage b = load(expected + '/' + name);
        QCOMPARE(QSize(a.width(), a.height()), QSize(b.width(), b.height()));
        QCOMPARE(a.bands(), b.bands());
        QCOMPARE(a.format(), b.format());
        QCOMPARE((a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().max(), 0.0);
        QCOMPARE(qRound(a.xres() * 25400), qRound(b.xres() * 25400));
    }
}

}  // namespace

class PdfStitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // Each stitch of a PDF against convert (same options) and the same stitch of its page folder.
    void same_as_converted_pages_data()
    {
        QTest::addColumn<QStringList>("stitch");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("options");
        const QStringList chosen {"--dpi", "72", "--pages", "2-3"};
        QTest::newRow("long") << QStringList {"long"} << kOneClickFolder << QStringList();
        QTest::newRow("column 2") << QStringList {"column", "2"} << kColumnFolder << QStringList();
        QTest::newRow("grid 2 2 5") << QStringList {"grid", "2", "2", "5"} << kGridFolder << QStringList();
        QTest::newRow("long, chosen") << QStringList {"long"} << kOneClickFolder << chosen;
        QTest::newRow("column 2, chosen") << QStringList {"column", "2"} << kColumnFolder << chosen;
        QTest::newRow("grid 2 2 5, chosen") << QStringList {"grid", "2", "2", "5"} << kGridFolder << chosen;
        QTest::newRow("grid 1 3 0, 150 dpi") << QStringList {"grid", "1", "3", "0"} << kGridFolder
                                             << QStringList {"--dpi", "150"};
    }
    void same_as_converted_pages()
    {
        QFETCH(QStringList, stitch);
        QFETCH(QString, folder);
        QFETCH(QStringList, options);
        TempWorkDir work;
        QVERIFY(QDir().mkpath(work.file("direct")) && QDir().mkpath(work.file("steps")));
        make_pdf(work.file("direct/book.pdf"), kSizes);
        QVERIFY(QFile::copy(work.file("direct/book.pdf"), work.file("steps/book.pdf")));

        const Run direct = run(work.path(), stitch + options + QStringList {"direct/book.pdf"});
        QVERIFY2(direct.exit == 0, qPrintable(direct.err));
        const Run converted = run(work.path(), QStringList {"convert"} + options + QStringList {"steps/book.pdf"});
        QVERIFY2(converted.exit == 0, qPrintable(converted.err));
        const Run stitched = run(work.path(), stitch + QStringList {"steps/" + kPageImageFolder});
        QVERIFY2(stitched.exit == 0, qPrintable(stitched.err));

        compare_outputs(work.file("direct/" + folder), work.file("steps/" + folder));
        // Only the output appears beside the PDF: no page-image folder, no page file.
        QCOMPARE(names_in(work.file("direct")), QStringList({"book.pdf", folder}));
    }

    // Pages larger than the band size are drawn band by band (here a small
    // band size stands for the 64 MB that large pages take), on their own,
    // beside each other in a grid and next to pages drawn whole: the same
    // pixels as the conversion draws them whole.
    void pages_in_bands_same_as_converted_data()
    {
        QTest::addColumn<QStringList>("stitch");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("band_bytes");
        // The pages take 65,880 to 192,000 bytes at 144 dpi.
        QTest::newRow("long, bands of 33 rows and less") << QStringList {"long"} << kOneClickFolder << "20000";
        QTest::newRow("column 2, a row a band") << QStringList {"column", "2"} << kColumnFolder << "1";
        QTest::newRow("grid 2 2 5, some pages whole") << QStringList {"grid", "2", "2", "5"} << kGridFolder << "150000";
        QTest::newRow("grid 1 3 0, side by side") << QStringList {"grid", "1", "3", "0"} << kGridFolder << "70000";
    }
    void pages_in_bands_same_as_converted()
    {
        QFETCH(QStringList, stitch);
        QFETCH(QString, folder);
        QFETCH(QString, band_bytes);
        TempWorkDir work;
        QVERIFY(QDir().mkpath(work.file("direct")) && QDir().mkpath(work.file("steps")));
        make_pdf(work.file("direct/book.pdf"), kSizes);
        QVERIFY(QFile::copy(work.file("direct/book.pdf"), work.file("steps/book.pdf")));
        QProcessEnvironment bands = english();
        bands.insert("LUMAREL_STITCH_BAND_BYTES", band_bytes);
        const Run direct = run(work.path(), stitch + QStringList {"direct/book.pdf"}, bands);
        QVERIFY2(direct.exit == 0, qPrintable(direct.err));
        const Run converted = run(work.path(), {"convert", "steps/book.pdf"});
        QVERIFY2(converted.exit == 0, qPrintable(converted.err));
        const Run stitched = run(work.path(), stitch + QStringList {"steps/" + kPageImageFolder});
        QVERIFY2(stitched.exit == 0, qPrintable(stitched.err));
        compare_outputs(work.file("direct/" + folder), work.file("steps/" + folder));
    }

    // A stop reaches a page being drawn band by band: the command line ends
    // within moments of SIGTERM, and no file of the long image appears.
    void stop_inside_a_page_in_bands()
    {
        TempWorkDir work;
        // The largest page, 28,800 pixels a side at 144 dpi, under an image
        // drawn at full size: about a minute's drawing.
        make_pdf_with_image(work.file("slow.pdf"), 14400, 40000, 40000, 3);
        QProcess cli;
        cli.setProcessEnvironment(english());
        cli.setWorkingDirectory(work.path());
        cli.start(program("lumarel-cli"), {"long", "slow.pdf"});
        QVERIFY(cli.waitForStarted());
        QTest::qWait(2000);
        QVERIFY2(cli.state() == QProcess::Running, "the page was drawn too fast to be stopped");
        ::kill(pid_t(cli.processId()), SIGTERM);
        QVERIFY2(cli.waitForFinished(30000), "the stop did not reach the page");
        QCOMPARE(cli.exitCode(), 130);
        QCOMPARE(files_in(work.file(kOneClickFolder)), QStringList());
    }

    // Beside the PDF as for its page-image folder, or in DIR/<name without extension> with -o.
    void output_folder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::newRow("beside") << QStringList {"long", "in/book.pdf"} << "in/" + kOneClickFolder;
        QTest::newRow("-o") << QStringList {"column", "1", "-o", "out", "in/book.pdf"} << "out/book/" + kColumnFolder;
        QTest::newRow("any name") << QStringList {"grid", "1", "2", "0", "-o", "out", "in/scan.dat"} << "out/scan/" + kGridFolder;
    }
    void output_folder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        TempWorkDir work;
        QVERIFY(QDir().mkpath(work.file("in")));
        make_pdf(work.file("in/book.pdf"), Sizes(2, {100, 120}));
        QVERIFY(QFile::copy(work.file("in/book.pdf"), work.file("in/scan.dat")));
        const Run result = run(work.path(), arguments);
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        QVERIFY2(result.err.contains(work.file(output)), qPrintable(result.err));
        QVERIFY(!files_in(work.file(output)).isEmpty());
        QVERIFY(!QDir(work.file("in/" + kPageImageFolder)).exists());
        if (output.startsWith("out/"))
            QCOMPARE(names_in(work.file("in")), QStringList({"book.pdf", "scan.dat"}));
    }

    // A locked PDF needs its password; a refused PDF or input touches no folder.
    void refused_or_unlocked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("no password") << QStringList {"long", "locked.pdf"} << 1 << "is locked with a password";
        QTest::newRow("wrong password") << QStringList {"column", "1", "--password", "guess", "locked.pdf"} << 1
                                        << "wrong password";
        QTest::newRow("right password") << QStringList {"grid", "2", "1", "3", "--password", "s3cret", "locked.pdf"} << 0
                                        << "done";
        QTest::newRow("beyond the last page") << QStringList {"long", "--pages", "3-4", "plain.pdf"} << 1
                                              << "there is no page 4";
        QTest::newRow("a page that cannot be loaded") << QStringList {"long", "missing.pdf"} << 1 << "page 3 of the PDF file";
        QTest::newRow("only the pages that load") << QStringList {"long", "--pages", "1-2", "missing.pdf"} << 0
                                                  << "done";
        QTest::newRow("dpi for a folder") << QStringList {"long", "--dpi", "72", "pages"} << 1 << "is not a PDF file";
        QTest::newRow("format for a PDF") << QStringList {"long", "--format", "jpg", "plain.pdf"} << 0 << "done";
    }
    void refused_or_unlocked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, message);
        TempWorkDir work;
        make_pdf(work.file("locked.pdf"), Sizes(2, {100, 120}), QStringLiteral("s3cret"));
        make_pdf(work.file("plain.pdf"), Sizes(3, {100, 120}));
        make_pdf_with_missing_page(work.file("missing.pdf"), Sizes(2, {100, 120}));
        make_pages(work.file("pages"), 2);
        const QStringList before = names_in(work.path());
        const Run result = run(work.path(), arguments);
        QCOMPARE(result.exit, exit);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QStringList added = names_in(work.path());
        for (const QString &name : before)
            added.removeAll(name);
        if (exit != 0)
            QCOMPARE(added, QStringList());
        else
            QCOMPARE(added.size(), 1);  // the output folder only
        QVERIFY(!QDir(work.file(kPageImageFolder)).exists());
    }

    // A page that cannot be drawn, here for want of memory, whole or in a
    // band, fails its output by name, and no file of it appears.
    void page_that_cannot_be_drawn_data()
    {
        QTest::addColumn<QString>("band_bytes");
        QTest::newRow("whole") << "200000000";
        QTest::newRow("in bands of 5,777 rows") << "104000000";
    }
    void page_that_cannot_be_drawn()
    {
        QFETCH(QString, band_bytes);
        TempWorkDir work;
        // 6,000 pixels a side at 144 dpi (108 MB) over an image that decodes
        // to 1.17 GB, 1.13 GB of it for the first band (64 MB bands take less).
        make_pdf_with_image(work.file("huge.pdf"), 3000, 60000, 6500, 3);
        QProcessEnvironment whole = english();
        whole.insert("LUMAREL_STITCH_BAND_BYTES", band_bytes);
        const Run result = run(work.path(), {"long", "huge.pdf"}, whole);
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("page 1 of the PDF file")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("page_0.png” was not made")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("memory")), qPrintable(result.err));
        QCOMPARE(files_in(work.file(kOneClickFolder)), QStringList());
    }
};

QTEST_MAIN(PdfStitchTest)
#include "test_pdf_stitch.moc"
