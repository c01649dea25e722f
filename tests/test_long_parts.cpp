// Long images cut into parts (--max-height) and written as JPEG (--format
// jpg), through the real program: the parts joined are the whole image, each
// cut after a blank row where the part's last quarter has one; JPEG outputs,
// and outputs taller than JPEG holds cut to fit.
#include "cli_support.h"
#include "output_names.h"
#include "vips_setup.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>
#include <map>
#include <vips/vips8>

namespace {

using vips::VImage;

QByteArray native(const QString &path)
{
    // Callers take constData() of the returned temporary inside the call that uses it, because the
    // bytes live only until the end of that full expression.
    return QFile::encodeName(path);
}

// A page of text-like lines: 24 rows of dark marks across, 12 blank rows
// between, a blank margin of 40 rows above and below.
void make_text_page(const QString &path, int width, int height)
{
    // xyz gives a two-band image whose pixels hold their own coordinates: band 0 is the column,
    // band 1 the row. The page is computed from these without a loop.
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy[0], y = xy[1];
    // The pattern repeats every 36 rows from row 40: rows 40 to 63 are a line, 64 to 75 blank, 76
    // starts the next line. The rows chosen in parts_join_to_whole_data rest on this arithmetic,
    // so a change here moves their cuts.
    const VImage in_line = (y >= 40) & (y < height - 40) & (((y - 40) % 36) < 24);
    // 7 and 5 share no factor, so any five neighbouring columns hold exactly one mark. A row
    // inside a line therefore has both dark and white pixels, and plain_rows does not take it for
    // a blank one.
    const VImage mark = ((x * 7 + y * 13) % 5) == 0;
    const VImage grey = (in_line & mark).ifthenelse(20, 255).cast(VIPS_FORMAT_UCHAR);
    VImage::bandjoin({grey, grey, grey})
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .pngsave(native(path).constData());
}

// A noisy photo: no row is all one colour.
void make_photo_page(const QString &path, int width, int height)
{
    const VImage xy = VImage::xyz(width, height);
    // Neighbouring pixels differ by 3 in red before the wrap at 251, so each row changes colour
    // from its second pixel on. A cut that looks for a blank row finds none in this page.
    const VImage r = (xy[0] * 3 + xy[1] * 7) % 251;
    const VImage g = (xy[0] * 5 + xy[1] * 11) % 241;
    VImage::bandjoin({r, g, (r + g) % 256})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .pngsave(native(path).constData());
}

// Text, a photo, text, text: 5,400 rows, 120 wide.
void make_book(const QString &folder)
{
    // With the pages stacked at these heights they start at rows 0, 1400, 2600 and 4000. The photo
    // thus covers rows 1400 to 2599, where the limit of 2000 is meant to fall. The last page is
    // narrower than the rest, so unequal widths are covered too.
    QDir().mkpath(folder);
    make_text_page(folder + "/1.png", 120, 1400);
    make_photo_page(folder + "/2.png", 120, 1200);
    make_text_page(folder + "/3.png", 120, 1400);
    make_text_page(folder + "/4.png", 110, 1400);
}

VImage load(const QString &path)
{
    // Sequential access decodes the file once from top to bottom. copy_memory does that decoding
    // here and keeps the pixels, so later steps may read the image repeatedly and in any order.
    return VImage::new_from_file(native(path).constData(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL))
        .copy_memory();
}

// Whether each row of image is all one colour.
std::vector<bool> plain_rows(const VImage &image)
{
    // The cast makes each sample one byte, which the byte offsets below depend on.
    const VImage pixels = image.cast(VIPS_FORMAT_UCHAR).copy_memory();
    size_t size = 0;
    // write_to_memory returns a new buffer that belongs to the caller, with rows packed one after
    // another without padding. It has to be released with g_free once the rows are read.
    const auto *data = static_cast<const unsigned char *>(pixels.write_to_memory(&size));
    const size_t pixel = size_t(pixels.bands());
    const size_t row = size_t(pixels.width()) * pixel;
    std::vector<bool> plain(size_t(pixels.height()));
    for (size_t y = 0; y < plain.size(); ++y) {
        // Each byte is compared with the same band of the row's first pixel. With three bands,
        // byte 7 is band 1 of the third pixel and is compared with byte 1. The inner loop ends at
        // the first difference.
        const unsigned char *first = data + y * row;
        plain[y] = true;
        for (size_t i = pixel; i < row && plain[y]; ++i)
            plain[y] = first[i] == first[i % pixel];
    }
    g_free(const_cast<unsigned char *>(data));
    return plain;
}

bool same_pixels(const VImage &a, const VImage &b)
{
    // The sizes and bands are compared first because libvips would otherwise enlarge the smaller
    // image with zeros, or spread a single band over several, before subtracting. The difference
    // of unsigned pixels is signed, so abs() catches errors both ways, and a maximum of 0 means
    // that every sample agrees.
    return a.width() == b.width() && a.height() == b.height() && a.bands() == b.bands()
           && (a - b).abs().max() == 0;
}

// The files of an output folder by output and part: page_X_K as {X, K},
// page_K as {0, K} when parts_of_one is set (the one long image's parts).
std::map<int, std::map<int, QString>> parts_in(const QString &folder, bool parts_of_one, const QString &extension,
                                               QStringList *strangers)
{
    std::map<int, std::map<int, QString>> found;
    // Both patterns are anchored at each end, so a name with a further number or another extension
    // matches neither.
    const QRegularExpression part(QStringLiteral("^page_(\\d+)_(\\d+)\\.%1$").arg(extension));
    const QRegularExpression whole(QStringLiteral("^page_(\\d+)\\.%1$").arg(extension));
    // Only the form asked for is accepted. When parts_of_one is false, a plain page_0.png goes to
    // strangers, so an output that was left whole in a run with --max-height fails the caller's
    // check.
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch p = part.match(name);
        const QRegularExpressionMatch w = whole.match(name);
        if (!parts_of_one && p.hasMatch())
            found[p.captured(1).toInt()][p.captured(2).toInt()] = name;
        else if (parts_of_one && w.hasMatch())
            found[0][w.captured(1).toInt()] = name;
        else
            *strangers << name;
    }
    return found;
}

// The parts of one output, in order, numbered 0, 1, … without a gap.
std::vector<VImage> load_parts(const QString &folder, const std::map<int, QString> &parts)
{
    std::vector<VImage> images;
    int k = 0;
    // The map is ordered by number, not by text, so part 10 comes after part 9.
    for (const auto &[number, name] : parts) {
        // The numbers 0, 1, 3 stop here at 3, where 2 was expected. The empty result is the sign
        // of failure, and callers must test for it before using the first image.
        if (number != k++)
            return {};
        images.push_back(load(folder + "/" + name));
    }
    return images;
}

QString kind_folder(const QString &command)
{
    // Any command other than long and column gets the grid folder, so a new kind of job needs its
    // own case here.
    return command == QLatin1String("long") ? kOneClickFolder
           : command == QLatin1String("column") ? kColumnFolder
                                                : kGridFolder;
}

}  // namespace

// Each test runs the program in a temporary work folder and judges it by exit code, standard error
// and the files left on disk; part_names alone calls a function directly. The slots ending in
// _data feed their rows to the slot of the same name, which runs once for each row.
class LongPartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. The helpers above use libvips inside the
    // test process itself, so it has to be ready before the first page is made.
    void initTestCase() { ensure_vips(); }

    // ---------------------------------------------------------------- parts

    void parts_join_to_whole_data()
    {
        QTest::addColumn<QStringList>("job");       // the command and its values
        QTest::addColumn<bool>("pdf");              // the book as a PDF, else the folder of pages
        QTest::addColumn<int>("most");              // --max-height
        QTest::addColumn<QString>("first_limit");   // what the first part's last allowed row is
        QTest::addColumn<QString>("band_bytes");    // LUMAREL_STITCH_BAND_BYTES, empty: unset
        // The last allowed row is 1011. (1011 - 40) % 36 is 35, the last blank row before a new
        // line, so the first part uses the full 1012 rows.
        QTest::newRow("long, limit on a blank row") << QStringList {"long"} << false << 1012 << "blank" << "";
        // The last allowed row is 999, and (999 - 40) % 36 is 23, still inside a line. The last
        // blank row before it is 975, so the first part ends after 976 rows.
        QTest::newRow("long, limit inside a line") << QStringList {"long"} << false << 1000 << "line" << "";
        // The last quarter is rows 1500 to 1999, all within the photo. No row there is blank, so
        // the cut falls at exactly 2000.
        QTest::newRow("long, limit inside a photo") << QStringList {"long"} << false << 2000 << "photo" << "";
        QTest::newRow("long, taller than the image") << QStringList {"long"} << false << 6000 << "" << "";
        QTest::newRow("column, limit inside a line") << QStringList {"column", "2"} << false << 1000 << "line" << "";
        // Three pages make 1400 + 1200 + 1400 = 4000 rows, exactly the limit, and the fourth page
        // makes an output of its own. An output as tall as the limit stays in one part.
        QTest::newRow("column, one output whole") << QStringList {"column", "3"} << false << 4000 << "" << "";
        // The rows for a PDF leave first_limit empty, which skips the check of the fixture. Their
        // cuts are still checked against the blank rows found in the reference.
        QTest::newRow("long of a PDF") << QStringList {"long"} << true << 1100 << "" << "";
        QTest::newRow("long of a PDF in bands") << QStringList {"long"} << true << 1300 << "" << "60000";
        QTest::newRow("column of a PDF") << QStringList {"column", "2"} << true << 1000 << "" << "";
    }
    void parts_join_to_whole()
    {
        QFETCH(QStringList, job);
        QFETCH(bool, pdf);
        QFETCH(int, most);
        QFETCH(QString, first_limit);
        QFETCH(QString, band_bytes);
        TempWorkDir work;
        QString input = QStringLiteral("book");
        if (pdf) {
            // 200 x 1000 pixels at 144 dpi: a line of text and a filled box each.
            make_pdf(work.file("book.pdf"), std::vector<std::pair<int, int>>(4, {100, 500}));
            input = QStringLiteral("book.pdf");
        } else {
            make_book(work.file("book"));
        }
        QProcessEnvironment env = english();
        if (!band_bytes.isEmpty())
            env.insert(QStringLiteral("LUMAREL_STITCH_BAND_BYTES"), band_bytes);
        // The run without --max-height gives the reference. Both runs share the environment, so
        // the limit is the only difference in what is asked of them.
        const Run whole = run(work.path(), QStringList(job) << "-o" << "whole" << input, env);
        QCOMPARE(whole.exit, 0);
        const Run cut = run(work.path(),
                            QStringList(job) << "-o" << "cut" << "--max-height" << QString::number(most) << input, env);
        QVERIFY2(cut.exit == 0, qPrintable(cut.err));

        const QString sub = QStringLiteral("/book/") + kind_folder(job[0]);
        // A long job has a single output, so its parts are named page_K. The other jobs name
        // theirs page_X_K, with the output's number first.
        const bool one = job[0] == QLatin1String("long");
        QStringList strangers;
        // Uncut outputs are named page_X whatever the job. Reading them as the parts of one puts
        // them all under key 0, with X as the inner key.
        const auto wholes = parts_in(work.file("whole") + sub, true, "png", &strangers);
        const auto parts = parts_in(work.file("cut") + sub, one, "png", &strangers);
        QCOMPARE(strangers, QStringList());
        // wholes.at(0) below throws when nothing was found, so an empty folder has to fail the
        // test here.
        QVERIFY(!wholes.empty());
        const auto &whole_files = wholes.at(0);
        // Every output in parts, numbered from 0, even one that fits whole.
        QCOMPARE(int(parts.size()), one ? 1 : int(whole_files.size()));
        for (const auto &[x, name] : whole_files) {
            const VImage reference = load(work.file("whole") + sub + "/" + name);
            const std::vector<VImage> images = load_parts(work.file("cut") + sub, parts.at(one ? 0 : x));
            QVERIFY2(!images.empty(), "the parts are numbered from 0 without a gap");
            VImage joined = images.front();
            // The parts are stacked in number order without overlap or gap. A row lost, repeated
            // or moved at a cut shows in the comparison with the reference.
            for (size_t k = 1; k < images.size(); ++k)
                joined = joined.join(images[k], VIPS_DIRECTION_VERTICAL);
            QVERIFY2(same_pixels(joined, reference), qPrintable(name));

            // Each part at most `most` rows; cut after the last blank row of
            // its last quarter where there is one, else at `most`.
            const std::vector<bool> plain = plain_rows(reference);
            // top is the row of the reference where the current part starts. Each limit counts
            // from there and not from multiples of most: with a limit of 1000 and a first cut at
            // 976, the second part may reach row 1975.
            long long top = 0;
            for (size_t k = 0; k < images.size(); ++k) {
                const long long rows = images[k].height();
                QVERIFY(rows <= most);
                const long long end = top + rows;
                if (k + 1 < images.size()) {
                    long long last_plain = -1;
                    // The last quarter is the final most / 4 rows allowed, for a limit of 1000
                    // rows 750 to 999 of the part. The loop runs on to the end, so last_plain
                    // keeps the lowest blank row, or -1 if there is none.
                    for (long long y = top + most - most / 4; y < top + most; ++y)
                        if (plain[size_t(y)])
                            last_plain = y;
                    // The blank row itself stays with the upper part, hence the + 1: a last blank
                    // row of 975 gives an end of 976.
                    QCOMPARE(end, last_plain >= 0 ? last_plain + 1 : top + most);
                    // Only the first part of the first output has a limit at a row known in
                    // advance; later limits depend on the earlier cuts.
                    if (k == 0 && x == 0 && !first_limit.isEmpty()) {
                        // The fixture's first limit is where the row says.
                        const bool limit_plain = plain[size_t(most - 1)];
                        // These two checks guard the test data, not the program. "blank" needs the
                        // last allowed row to be blank, "photo" needs a last quarter without any
                        // blank row, and "line" is what remains: a marked row with a blank one
                        // above it. If the pages change, the row's name can't quietly become
                        // untrue.
                        QCOMPARE(first_limit == QLatin1String("blank"), limit_plain);
                        QCOMPARE(first_limit == QLatin1String("photo"), last_plain < 0);
                    }
                } else {
                    // The last part has no cut to justify; it only has to end where the reference
                    // ends.
                    QCOMPARE(end, static_cast<long long>(reference.height()));
                }
                top = end;
            }
        }
        // Every part: PNGs any decoder reads.
        QCOMPARE(output_png_problems(work.file("cut") + sub), QString());
    }

    // A run with parts after one without, and the other way: the earlier
    // files go, parts and wholes alike; in a folder without a record only
    // names the stitch writes go.
    void earlier_parts_removed()
    {
        TempWorkDir work;
        make_book(work.file("book"));
        const QString out = work.file(QStringLiteral("out/book/") + kColumnFolder);
        QDir().mkpath(out);
        // These files are there before the first run, so no earlier run made them. Only the first
        // has the exact form of a part; the others differ by a leading zero, an extension and a
        // letter, and have to survive.
        for (const char *name : {"page_7_2.png", "page_7_02.png", "page_7_2.txt", "page_x_2.png"})
            write_bytes(out + "/" + name, read_bytes(work.file("book/1.png")));
        // Two pages to a column make two outputs of the four pages, so both page_0 and page_1 have
        // parts.
        QCOMPARE(run(work.path(), {"column", "2", "--max-height", "1000", "-o", "out", "book"}).exit, 0);
        QStringList names = QDir(out).entryList(QDir::Files);
        QVERIFY(!names.contains("page_7_2.png"));
        for (const char *kept : {"page_7_02.png", "page_7_2.txt", "page_x_2.png"})
            QVERIFY2(names.contains(kept), kept);
        QVERIFY(names.contains("page_0_0.png") && names.contains("page_1_0.png"));

        // The same job without a limit now writes whole outputs. The exact list below shows that
        // every part of the previous run is gone, while the three unrelated names remain.
        QCOMPARE(run(work.path(), {"column", "2", "-o", "out", "book"}).exit, 0);
        names = QDir(out).entryList(QDir::Files);
        names.sort();
        QCOMPARE(names, (QStringList {"page_0.png", "page_1.png", "page_7_02.png", "page_7_2.txt", "page_x_2.png"}));
        // This is the opposite change, from whole outputs back to parts: page_0.png has to go, or
        // the folder would hold the same image twice.
        QCOMPARE(run(work.path(), {"column", "2", "--max-height", "2000", "-o", "out", "book"}).exit, 0);
        QVERIFY(!QDir(out).entryList(QDir::Files).contains("page_0.png"));
    }

    void part_names_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("part");
        QTest::newRow("part") << QByteArray("page_3_1.png") << true;
        // A single 0 is a number in its usual form, not a leading zero, so the very first part
        // counts.
        QTest::newRow("part of a jpg") << QByteArray("page_0_0.jpg") << true;
        QTest::newRow("large numbers") << QByteArray("page_117_25.png") << true;
        QTest::newRow("a whole output") << QByteArray("page_3.png") << false;
        // A number written out has no leading zero, so this name is not one the stitch writes.
        // earlier_parts_removed relies on the same distinction when it expects page_7_02.png to
        // stay.
        QTest::newRow("leading zero") << QByteArray("page_3_01.png") << false;
        QTest::newRow("leading zero of the output") << QByteArray("page_03_1.png") << false;
        QTest::newRow("no part") << QByteArray("page_3_.png") << false;
        QTest::newRow("no output") << QByteArray("page__1.png") << false;
        QTest::newRow("three numbers") << QByteArray("page_3_1_2.png") << false;
        QTest::newRow("other extension") << QByteArray("page_3_1.tif") << false;
        QTest::newRow("sign") << QByteArray("page_3_-1.png") << false;
    }
    void part_names()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, part);
        QCOMPARE(is_page_part_file_name(name), part);
    }

    // ---------------------------------------------------------------- usage

    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("--max-height must be a whole number from 1000 to 10000000");
        // 999 here and 10000001 below lie one outside each end of the range, which pins both
        // limits.
        QTest::newRow("too low") << QStringList {"long", "--max-height", "999", "book"} << range;
        QTest::newRow("zero") << QStringList {"long", "--max-height=0", "book"} << range;
        QTest::newRow("too high") << QStringList {"column", "2", "--max-height", "10000001", "book"} << range;
        // Read as a floating-point number, 1e4 would be 10000 and within the range. It is refused
        // for its form, not its size.
        QTest::newRow("not whole") << QStringList {"long", "--max-height", "1e4", "book"} << range;
        QTest::newRow("no value") << QStringList {"long", "book", "--max-height"} << "“--max-height” needs a height";
        // The height is a valid one, so the command is the only thing wrong. The same holds for
        // convert below, whose a.pdf does not exist: the usage error has to come before the input
        // is looked for.
        QTest::newRow("grid") << QStringList {"grid", "2", "2", "0", "--max-height", "2000", "book"}
                              << "--max-height is for long and column";
        QTest::newRow("convert") << QStringList {"convert", "--max-height", "2000", "a.pdf"}
                                 << "--max-height is for long and column";
        QTest::newRow("quality 0") << QStringList {"long", "--format", "jpg", "--quality", "0", "book"}
                                   << "--quality must be a whole number from 1 to 100";
        QTest::newRow("quality 101") << QStringList {"grid", "1", "2", "0", "--format", "jpg", "--quality", "101", "book"}
                                     << "--quality must be a whole number from 1 to 100";
        QTest::newRow("quality without jpg") << QStringList {"column", "2", "--quality", "80", "book"}
                                             << "--quality is for --format jpg";
        QTest::newRow("format for compress") << QStringList {"compress", "720p", "jpg", "80", "--format", "jpg", "book"}
                                             << "--format and --quality are for convert, long, column and grid";
    }
    void usage_errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TempWorkDir work;
        // The input named by most rows exists, so the arguments alone can cause the failure.
        make_pages(work.file("book"), 2);
        const Run result = run(work.path(), arguments);
        // Exit code 2 stands for wrong usage. A job that fails on its input or sizes ends with 1,
        // as in wide_jpeg_grid_refused.
        QCOMPARE(result.exit, 2);
        // One line naming what is wrong, then where to look.
        QVERIFY2(result.err.startsWith(QStringLiteral("lumarel-cli: ") + message), qPrintable(result.err));
        QCOMPARE(result.err.count('\n'), 2);
        // The folder still holds only the input, so nothing was created before the arguments were
        // refused.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"book"});
    }

    // ---------------------------------------------------------------- JPEG

    // JPEG outputs have the PNG outputs' size and nearly their pixels:
    // alpha on white, 16 bits brought to 8.
    void jpeg_outputs_data()
    {
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<QStringList>("quality");
        QTest::addColumn<bool>("deep");  // only 16-bit pages with alpha, so the output is too
        QTest::newRow("long") << QStringList {"long"} << QStringList {} << false;
        QTest::newRow("column") << QStringList {"column", "2"} << QStringList {"--quality", "60"} << false;
        QTest::newRow("grid") << QStringList {"grid", "1", "2", "5"} << QStringList {"--quality", "100"} << false;
        QTest::newRow("16-bit with alpha") << QStringList {"long"} << QStringList {} << true;
    }
    void jpeg_outputs()
    {
        QFETCH(QStringList, job);
        QFETCH(QStringList, quality);
        QFETCH(bool, deep);
        TempWorkDir work;
        QDir().mkpath(work.file("book"));
        if (deep) {
            make_image16(work.file("book/1.png"), 90, 300, 4, 30000);  // half transparent
            make_image16(work.file("book/2.png"), 80, 200, 4, 65535);
        } else {
            make_text_page(work.file("book/1.png"), 90, 300);
            make_image(work.file("book/2.png"), 80, 200, 4, 0);  // transparent
            make_image16(work.file("book/3.png"), 90, 250, 3, 40000);
            make_photo_page(work.file("book/4.png"), 70, 300);
        }
        QCOMPARE(run(work.path(), QStringList(job) << "-o" << "png" << "book").exit, 0);
        // The same job is run as PNG and as JPEG into separate folders, so the lossless result can
        // serve as the reference for the lossy one.
        const Run jpeg = run(work.path(), QStringList(job) << quality << "--format" << "jpg" << "-o" << "jpg" << "book");
        QVERIFY2(jpeg.exit == 0, qPrintable(jpeg.err));
        QVERIFY2(!jpeg.err.contains("JPEG"), qPrintable(jpeg.err));  // nothing was cut

        const QString sub = QStringLiteral("/book/") + kind_folder(job[0]);
        QStringList pngs = QDir(work.file("png") + sub).entryList(QDir::Files);
        QStringList jpgs = QDir(work.file("jpg") + sub).entryList(QDir::Files);
        QVERIFY(!pngs.isEmpty());
        // replaceInStrings changes pngs itself, so from here on it holds the .jpg names. The loop
        // below derives each PNG name from the JPEG name instead of taking it from this list.
        QCOMPARE(jpgs, pngs.replaceInStrings(".png", ".jpg"));
        const int q = quality.isEmpty() ? 90 : quality[1].toInt();
        for (const QString &name : jpgs) {
            // A JPEG file starts with the marker FF D8, followed by the FF of the next marker.
            // This shows that the format changed and not just the extension.
            const QByteArray head = read_bytes(work.file("jpg") + sub + "/" + name).left(3);
            QCOMPARE(head, QByteArray("\xFF\xD8\xFF"));
            VImage png = load(work.file("png") + sub + "/" + QString(name).replace(".jpg", ".png"));
            const VImage jpg = load(work.file("jpg") + sub + "/" + name);
            QCOMPARE(jpg.format(), VIPS_FORMAT_UCHAR);
            QCOMPARE(jpg.width(), png.width());
            QCOMPARE(jpg.height(), png.height());
            // Only a book made wholly of 16-bit pages gives a 16-bit PNG here; the mixed book,
            // with one such page, does not.
            QCOMPARE(png.format() == VIPS_FORMAT_USHORT, deep);
            const double white = deep ? 65535.0 : 255.0;
            // The background and max_alpha have to match the sample depth. At 16 bits an alpha of
            // 30000 keeps 30000 / 65535 of the colour, about 46 percent, and the rest is white.
            if (png.has_alpha())
                png = png.flatten(VImage::option()->set("background", white)->set("max_alpha", white));
            // For 16 bits this divides by 257, so 65535 becomes 255 and 40000 about 155.6. For 8
            // bits the factor is 1.
            png = png * (255.0 / white);
            const double off = (png.cast(VIPS_FORMAT_FLOAT) - jpg).abs().avg();
            // Lossy, and less so at a higher quality.
            QVERIFY2(off < (q >= 90 ? 4.0 : 12.0), qPrintable(QString::number(off)));
        }
        // The transparent page is white, not black.
        const QString first = work.file("jpg") + sub + "/" + jpgs.front();
        // The first page takes rows 0 to 299, so row 400 falls in the transparent second page. The
        // bound of 240 instead of 255 leaves room for JPEG loss.
        if (job[0] == QLatin1String("long") && !deep)
            QVERIFY(pixel_at(first, 40, 400)[0] > 240);
    }

    // An output taller than JPEG holds is cut into parts of at most 65,500
    // rows, said once; a grid wider than that is refused before anything is
    // written.
    void tall_jpeg_cut_data()
    {
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("most");  // --max-height, 0: none
        // Four pages of 20,000 rows make 80,000, cut into 65,500 and 14,500. The fifth page is an
        // output of its own that fits, yet it is named as part 0, because parts are numbered
        // throughout once any output is cut.
        const QStringList cut {"page_0_0.jpg", "page_0_1.jpg", "page_1_0.jpg"};
        QTest::newRow("long") << QStringList {"long"} << QStringList {"page_0.jpg", "page_1.jpg"} << 0;
        QTest::newRow("column") << QStringList {"column", "4"} << cut << 0;
        QTest::newRow("grid") << QStringList {"grid", "4", "1", "0"} << cut << 0;
        // The smaller limit decides: 100,000 rows make three parts of 30,000 and one of 10,000.
        // With 80,000 in the next row JPEG's own limit is the smaller one, giving 65,500 and
        // 34,500.
        QTest::newRow("below JPEG's limit")
            << QStringList {"long"} << QStringList {"page_0.jpg", "page_1.jpg", "page_2.jpg", "page_3.jpg"} << 30000;
        QTest::newRow("above JPEG's limit") << QStringList {"long"} << QStringList {"page_0.jpg", "page_1.jpg"} << 80000;
    }
    void tall_jpeg_cut()
    {
        QFETCH(QStringList, job);
        QFETCH(QStringList, names);
        QFETCH(int, most);
        TempWorkDir work;
        QDir().mkpath(work.file("tall"));
        for (int i = 0; i < 5; ++i)
            make_photo_page(work.file(QStringLiteral("tall/%1.png").arg(i)), 6, 20000);
        QStringList arguments = QStringList(job) << "--format" << "jpg" << "-o" << "out" << "tall";
        if (most > 0)
            arguments << "--max-height" << QString::number(most);
        const Run result = run(work.path(), arguments);
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QString sub = work.file(QStringLiteral("out/tall/") + kind_folder(job[0]));
        QStringList found = QDir(sub).entryList(QDir::Files);
        found.sort();
        QCOMPARE(found, names);
        long long rows = 0;
        for (const QString &name : found) {
            const VImage part = load(sub + "/" + name);
            QVERIFY(part.height() <= std::min(most > 0 ? most : 65500, 65500));
            rows += part.height();
        }
        // Five pages of 20,000 rows: the parts together hold as many rows as the pages, so none is
        // dropped or repeated at a cut.
        QCOMPARE(rows, 100000LL);
        // Said once when JPEG's limit did the cutting, not when --max-height did.
        const QString said = QStringLiteral("taller than the %1 pixels JPEG holds").arg(65500);
        // The notice is expected once for a limit of 0 or 80000, where 65,500 decides, and not at
        // all for 30000.
        QCOMPARE(result.err.count(said), most > 0 && most < 65500 ? 0 : 1);
    }

    void wide_jpeg_grid_refused()
    {
        TempWorkDir work;
        QDir().mkpath(work.file("wide"));
        for (int i = 0; i < 4; ++i)
            make_image(work.file(QStringLiteral("wide/%1.png").arg(i)), 20000, 4);
        // One row of four pages is 4 x 20,000 = 80,000 pixels wide. Parts are cut by height only,
        // so they can't bring this width within the limit.
        const Run result = run(work.path(), {"grid", "1", "4", "0", "--format", "jpg", "-o", "out", "wide"});
        // The arguments themselves are valid and only the sizes of the pages make the job
        // impossible, hence 1 and not the 2 of a usage error.
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains("65500") && result.err.contains("80000"), qPrintable(result.err));
        QVERIFY(!QDir(work.file("out/wide/") + kGridFolder).exists());
        // As PNG it is made.
        QCOMPARE(run(work.path(), {"grid", "1", "4", "0", "-o", "out", "wide"}).exit, 0);
    }
};

QTEST_MAIN(LongPartsTest)
#include "test_long_parts.moc"
