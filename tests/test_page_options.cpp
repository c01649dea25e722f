// convert's page options on the command line: the resolution pages are
// drawn at, which pages, and JPEG pages; what is refused and how.
#include "cli_support.h"
#include "output_names.h"
#include "vips_setup.h"

#include <QDir>
#include <QtTest>
#include <vips/vips8>

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// Hidden files are listed too, so a leftover with a leading dot fails the comparisons; only
// .lumarel-pages is expected and taken out. The list is sorted by name, and expected lists must be
// in that order.
QStringList files_in(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral(".lumarel-pages"));
    return names;
}

// Throws vips::VError when the file cannot be opened. The pixels are decoded only when something
// asks for them, as avg() does in jpeg_pages().
vips::VImage load(const QString &path)
{
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

}  // namespace

// Each test makes its PDFs in a fresh TempWorkDir, runs the command line program there and judges
// it by exit code, error text and files. Exit code 1 stands for input that cannot be converted, 2
// for options that are wrong in themselves. Only load() uses libvips inside the test's own
// process.
class PageOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // load() calls libvips directly, so the library has to be set up before the first test.
    void initTestCase() { ensure_vips(); }

    // Pages of 100 x 120 points, as MuPDF rounds a transformed page; the
    // files say the resolution they were drawn at.
    void resolution_data()
    {
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<QSize>("size");
        // A point is 1/72 inch, so 72 dpi gives one pixel per point and 144 gives two. At 300 dpi
        // the width is 100 * 300 / 72 = 416.67, rounded to 417, and the height exactly 500.
        QTest::newRow("72") << "72" << QSize(100, 120);
        QTest::newRow("default 144") << "" << QSize(200, 240);
        QTest::newRow("300") << "300" << QSize(417, 500);
    }
    void resolution()
    {
        QFETCH(QString, dpi);
        QFETCH(QSize, size);
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), Sizes(2, {100, 120}));
        QStringList arguments {"convert", "a.pdf"};
        // An empty value leaves the option out altogether, which is how the default row reaches
        // the program's own default.
        if (!dpi.isEmpty())
            arguments << "--dpi" << dpi;
        const Run result = run(work.path(), arguments);
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        // The second of the two pages is measured, so the resolution has to hold beyond the first
        // page.
        const vips::VImage page = load(work.file(kPageImageFolder + "/page_1.png"));
        QCOMPARE(QSize(page.width(), page.height()), size);
        // libvips gives pixels per millimetre, hence the 25.4. PNG stores whole pixels per metre,
        // so 144 dpi becomes 5669, which reads back as 143.99; the rounding absorbs that.
        QCOMPARE(qRound(page.xres() * 25.4), dpi.isEmpty() ? 144 : dpi.toInt());
    }

    // Pages from 1 as viewers number them; files keep their index names, and
    // a partial run leaves the pages of an earlier full one alone.
    void chosen_pages_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("written");
        // Page numbers count from 1 and file names from 0, so pages 2-3 are page_1 and page_2. In
        // the rows below, "4-" runs to the last of the five pages, and page 2 named twice still
        // gives one file.
        QTest::newRow("a range") << "2-3" << QStringList {"page_1.png", "page_2.png"};
        QTest::newRow("one and an open range") << "1,4-" << QStringList {"page_0.png", "page_3.png", "page_4.png"};
        QTest::newRow("overlapping, out of order") << "3, 1-2,2" << QStringList {"page_0.png", "page_1.png", "page_2.png"};
    }
    void chosen_pages()
    {
        QFETCH(QString, pages);
        QFETCH(QStringList, written);
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), Sizes(5, {100, 120}));
        const Run result = run(work.path(), {"convert", "--pages", pages, "a.pdf"});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        // The whole folder is compared, so a page that was not asked for fails the test as well as
        // a missing one.
        QCOMPARE(files_in(work.file(kPageImageFolder)), written);

        // An earlier run of a longer PDF wrote page_5; a partial run does not
        // know the PDF's pages were all written, so it removes nothing.
        make_pdf(work.file("long.pdf"), Sizes(6, {100, 120}));
        // Both PDFs write into the same folder, so this full run leaves page_0 to page_5 there
        // before the partial run of the five-page PDF.
        QCOMPARE(run(work.path(), {"convert", "long.pdf"}).exit, 0);
        QCOMPARE(run(work.path(), {"convert", "--pages", pages, "a.pdf"}).exit, 0);
        QVERIFY(QFileInfo::exists(work.file(kPageImageFolder + "/page_5.png")));
    }

    // A page beyond the document is refused before anything is made.
    void page_beyond_the_document()
    {
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), Sizes(4, {100, 120}));
        // Page 2 exists and page 9 does not: the valid part of the list must not be drawn either,
        // as the missing folder shows.
        const Run result = run(work.path(), {"convert", "--pages", "2,9", "a.pdf"});
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("has only 4 pages: there is no page 9")), qPrintable(result.err));
        QVERIFY(!QDir(work.file(kPageImageFolder)).exists());
    }

    // JPEG pages at a quality: the same picture as the PNG pages.
    void jpeg_pages()
    {
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), Sizes(2, {100, 120}));
        // With -o the pages go to a folder named after the PDF inside the given one, so the two
        // runs do not share a folder.
        QCOMPARE(run(work.path(), {"convert", "-o", "png", "a.pdf"}).exit, 0);
        const Run result = run(work.path(), {"convert", "-o", "jpg", "--format", "jpg", "--quality", "95", "a.pdf"});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        // The parentheses keep the commas inside the braces from being taken as separators of the
        // macro's arguments.
        QCOMPARE(files_in(work.file("jpg/a/导出图片")), (QStringList {"page_0.jpg", "page_1.jpg"}));
        const vips::VImage jpeg = load(work.file("jpg/a/导出图片/page_1.jpg"));
        // The loader is chosen by content, so this catches a PNG that merely has a .jpg name.
        QCOMPARE(QString::fromUtf8(jpeg.get_string("vips-loader")), QStringLiteral("jpegload"));
        const vips::VImage png = load(work.file("png/a/导出图片/page_1.png"));
        QCOMPARE(QSize(jpeg.width(), jpeg.height()), QSize(png.width(), png.height()));
        // JPEG loses detail, so the pictures cannot be equal: the mean difference must stay under
        // 2 on the scale of 0 to 255. Subtracting 8-bit images gives signed values in libvips, so
        // abs() sees the negative differences too.
        QVERIFY2(((jpeg - png).abs()).avg() < 2.0, "the JPEG pages are not the PNG pages' picture");
        QCOMPARE(qRound(jpeg.xres() * 25.4), 144);
    }

    // A script's PDF may have any name: its content decides; a text file
    // under any name is still refused.
    void pdf_known_by_its_content()
    {
        TempWorkDir work;
        make_pdf(work.file("report.pdf.download"), Sizes(2, {100, 120}));
        write_bytes(work.file("notes.pdf"), "notes, not a PDF");
        const Run result = run(work.path(), {"convert", "-o", "out", "report.pdf.download"});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        // Only the last suffix is dropped for the folder name: report.pdf.download becomes
        // report.pdf.
        QCOMPARE(files_in(work.file("out/report.pdf/导出图片")), (QStringList {"page_0.png", "page_1.png"}));
        // The command itself is well formed, so this is exit code 1 for bad input and not 2 for
        // wrong usage.
        QCOMPARE(run(work.path(), {"convert", "notes.pdf"}).exit, 1);
    }

    // Each message is only the part that must occur in the error text. The numeric rows sit just
    // outside the limits, 17 and 1201 for 18 to 1200, and the options are given both as "--dpi 17"
    // and as "--dpi=1201".
    void refused_options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString dpi = QStringLiteral("--dpi must be a whole number from 18 to 1200");
        const QString pages = QStringLiteral("--pages takes pages from 1");
        QTest::newRow("dpi too low") << QStringList {"convert", "--dpi", "17", "a.pdf"} << dpi;
        QTest::newRow("dpi too high") << QStringList {"convert", "--dpi=1201", "a.pdf"} << dpi;
        QTest::newRow("dpi not whole") << QStringList {"convert", "--dpi", "14.4", "a.pdf"} << dpi;
        QTest::newRow("page 0") << QStringList {"convert", "--pages", "0", "a.pdf"} << pages;
        QTest::newRow("range backwards") << QStringList {"convert", "--pages", "3-2", "a.pdf"} << pages;
        QTest::newRow("not a list") << QStringList {"convert", "--pages", "odd", "a.pdf"} << pages;
        QTest::newRow("format") << QStringList {"convert", "--format", "gif", "a.pdf"} << "--format must be png or jpg";
        // The number 80 is within range; it is refused because the format was left at its default.
        QTest::newRow("quality without jpg") << QStringList {"convert", "--quality", "80", "a.pdf"}
                                             << "--quality is for --format jpg";
        QTest::newRow("quality 0") << QStringList {"convert", "--format", "jpg", "--quality", "0", "a.pdf"}
                                   << "--quality must be a whole number from 1 to 100";
        // The test makes no folder named pages, so the options must be refused before the input is
        // looked for.
        QTest::newRow("format not for compress") << QStringList {"compress", "720p", "jpg", "80", "--format", "jpg", "pages"}
                                                 << "are for convert, long, column and grid";
        QTest::newRow("dpi not for compress") << QStringList {"compress", "720p", "jpg", "80", "--dpi", "72", "pages"}
                                              << "are for convert, long, column and grid";
    }
    void refused_options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TempWorkDir work;
        // The PDF is a good one, so in the convert rows nothing but the option can be the reason
        // for the refusal.
        make_pdf(work.file("a.pdf"), Sizes(1, {100, 120}));
        const Run result = run(work.path(), arguments);
        QCOMPARE(result.exit, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(!QDir(work.file(kPageImageFolder)).exists());
    }
};

QTEST_MAIN(PageOptionsTest)
#include "test_page_options.moc"
