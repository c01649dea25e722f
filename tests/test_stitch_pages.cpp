/*
 * Runs the stitching workers on small folders of generated pages and checks the PNG files they
 * write by sampling pixels. Each test fills a page folder in its own temporary directory, picks an
 * output folder and passes a GenLongPng (pages per output) or a GenLongPng2 (rows, columns, gap)
 * to run_job. It then looks at the failure text, the triggers sent and the files on disk. Most
 * pages are one flat colour, so a single pixel tells which page lies at a spot. Tests of refused
 * jobs compare the output folder with a listing taken beforehand.
 */
#include "output_names.h"
#include "png_format.h"
#include "stitch_support.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QtTest>
#include <QtEndian>
#include <functional>
#include <zlib.h>
#include <vips/vips8>

// The pages of a stitch: which files it takes, PNG or JPEG as their content
// says, the pixel mode each output takes from its pages, and the pages that
// stop a job.

namespace {

// A flat image of width x height whose bands hold values (grey, grey and
// alpha, RGB, RGBA), 8 bits a band; the file's extension picks the format.
void make_flat(const QString &path, int width, int height, const std::vector<double> &values)
{
    // Adding the vector to a black image adds one value to each band, so the band count must equal
    // the number of values. The sum is floating point and is cast back to 8 bits. The
    // interpretation is set by band count so that a second or fourth band is read as alpha: two
    // bands are grey and alpha, four are RGB and alpha.
    const vips::VImage image = (vips::VImage::black(width, height, vips::VImage::option()->set("bands", int(values.size())))
                                + values)
                                   .cast(VIPS_FORMAT_UCHAR)
                                   .copy(vips::VImage::option()->set("interpretation", values.size() >= 3
                                                                                           ? VIPS_INTERPRETATION_sRGB
                                                                                           : VIPS_INTERPRETATION_B_W));
    image.write_to_file(QFile::encodeName(path).constData());
}

// A baseline JPEG of a flat picture whose frame header claims width x height.
QByteArray jpeg_claiming(int width, int height)
{
    // write_to_buffer allocates the memory and sets both variables. QByteArray makes its own copy
    // below, after which the buffer is released with g_free, as it comes from GLib.
    void *buffer = nullptr;
    size_t size = 0;
    (vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)) + 90)
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_buffer(".jpg", &buffer, &size);
    QByteArray bytes(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    // FF C0 marks a baseline frame header. After the 2-byte marker come a 2-byte length and a
    // 1-byte precision, so the height is at offset 5 and the width at 7, both 16-bit big-endian.
    // Only these four bytes change; the compressed data still describes 64 x 48 pixels. Sizes
    // above 65535 do not fit the fields.
    const int frame = bytes.indexOf("\xff\xc0");
    qToBigEndian(quint16(height), bytes.data() + frame + 5);
    qToBigEndian(quint16(width), bytes.data() + frame + 7);
    return bytes;
}

}  // namespace

class StitchPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots, so libvips is ready when the first page is
    // made.
    void initTestCase() { ensure_vips(); }

    // Camera and phone names are taken, PNG or JPEG by content whatever the
    // ending says; other files beside them are not.
    void column_takes_every_image_name()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        make_image(dir + "/page_0.png", 60, 80, 3, 50);
        make_image(dir + "/page_1.jpg", 60, 80, 3, 90);
        make_image(dir + "/page_2.Png", 60, 80, 3, 150);
        make_image(dir + "/page_3.PNG", 60, 80, 3, 200);
        make_image(dir + "/page_4.jpeg", 60, 80, 3, 30);
        // The only grey page among colour ones; the output must still have 3 bands, with this page
        // at 120 in each.
        make_image(dir + "/page_5.JPG", 60, 80, 1, 120);
        make_image(dir + "/page_10.png", 60, 80, 3, 170);
        // Written under .png and then renamed, so that the content and the ending disagree.
        QVERIFY(QFile::rename(dir + "/page_10.png", dir + "/page_10.JPG"));  // a PNG under a JPEG name
        make_image(dir + "/page_7.jpg", 60, 80, 3, 70);
        // Neither this file nor the .jpg.txt one is a page. Eight images remain, which fixes the
        // height of 8 * 80 below.
        write_bytes(dir + "/page_8.gif", "GIF89a");
        write_bytes(dir + "/page_9.jpg.txt", "notes");
        const QString out = sibling_output_folder(dir, kColumnFolder);
        // Ten pages an output is more than the eight there are, so everything lands in one file
        // and a single output is reported.
        GenLongPng job(10, dir, out);
        const JobRun run = run_job(job);
        QCOMPARE(run.failure, QString());
        QCOMPARE(run.triggers, expected_triggers(1));
        QVERIFY(run.printed.isEmpty());  // the page numbers read, ".jpeg" too
        const QString path = out + "/page_0.png";
        QCOMPARE(image_info(path).height, 8 * 80);
        QCOMPARE(image_info(path).bands, 3);
        // In order of page number: 0, 1, 2, 3, 4, 5, 7, 10. The missing 6 does no harm, and
        // page_10 comes last, where a plain sort by name would put it before page_2.
        const QList<int> values {50, 90, 150, 200, 30, 120, 70, 170};
        // Samples the middle of each page, at y = 40, 120, 200 and so on, well away from the seams
        // between pages.
        for (int i = 0; i < values.size(); ++i)
            for (double v : pixel_at(path, 30, 80 * i + 40))  // JPEG may be a step off
                QVERIFY2(qAbs(v - values[i]) <= 2, qPrintable(QStringLiteral("page %1: %2").arg(i).arg(v)));
        QCOMPARE(png_problems({path}), QString());
    }


    // An output holds each of its pages whole: colour when one page is
    // colour, alpha when one has alpha, 16 bits only when every page has.
    void output_holds_every_page_data()
    {
        QTest::addColumn<int>("first_bands");
        QTest::addColumn<bool>("first_deep");
        QTest::addColumn<int>("second_bands");
        QTest::addColumn<bool>("second_deep");
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QList<double>>("first_pixel");
        QTest::addColumn<QList<double>>("second_pixel");
        // Generated pages carry the same number in every band, alpha included, so the RGBA page is
        // 200 four times over. The page without alpha is given 255.
        QTest::newRow("rgb then rgba keeps alpha") << 3 << false << 4 << false << 4 << false
                                                   << QList<double> {100, 100, 100, 255}
                                                   << QList<double> {200, 200, 200, 200};
        QTest::newRow("rgba then rgb makes it opaque") << 4 << false << 3 << false << 4 << false
                                                       << QList<double> {100, 100, 100, 100}
                                                       << QList<double> {200, 200, 200, 255};
        QTest::newRow("grey then rgb") << 1 << false << 3 << false << 3 << false << QList<double> {100, 100, 100}
                                       << QList<double> {200, 200, 200};
        QTest::newRow("rgb then grey") << 3 << false << 1 << false << 3 << false << QList<double> {100, 100, 100}
                                       << QList<double> {200, 200, 200};
        // Neither page has four bands, yet the output needs them: colour comes from the second
        // page and alpha from the first, whose grey is repeated over the three colour bands.
        QTest::newRow("grey alpha then rgb") << 2 << false << 3 << false << 4 << false
                                             << QList<double> {100, 100, 100, 100}
                                             << QList<double> {200, 200, 200, 255};
        // With no colour page in the group, the output stays at grey and alpha, two bands.
        QTest::newRow("grey then grey alpha") << 1 << false << 2 << false << 2 << false << QList<double> {100, 255}
                                              << QList<double> {200, 200};
        // One 8-bit page is enough to bring the output down to 8 bits, whichever comes first. The
        // 16-bit page holds 100 * 257 and must come back as exactly 100.
        QTest::newRow("16-bit then 8-bit is 8-bit") << 3 << true << 3 << false << 3 << false
                                                    << QList<double> {100, 100, 100} << QList<double> {200, 200, 200};
        QTest::newRow("8-bit then 16-bit is 8-bit") << 3 << false << 3 << true << 3 << false
                                                    << QList<double> {100, 100, 100} << QList<double> {200, 200, 200};
        QTest::newRow("16-bit grey then rgba") << 1 << true << 4 << false << 4 << false
                                               << QList<double> {100, 100, 100, 255}
                                               << QList<double> {200, 200, 200, 200};
        // Both pages are deep, so their values stay at 16 bits: 100 * 257 = 25700 and 200 * 257 =
        // 51400.
        QTest::newRow("16-bit rgba then 16-bit grey alpha") << 4 << true << 2 << true << 4 << true
                                                            << QList<double> {25700, 25700, 25700, 25700}
                                                            << QList<double> {51400, 51400, 51400, 51400};
    }

    void output_holds_every_page()
    {
        QFETCH(int, first_bands);
        QFETCH(bool, first_deep);
        QFETCH(int, second_bands);
        QFETCH(bool, second_deep);
        QFETCH(int, bands);
        QFETCH(bool, deep);
        QFETCH(QList<double>, first_pixel);
        QFETCH(QList<double>, second_pixel);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        // The factor 257 maps 8 bits onto the full 16-bit range, as 255 * 257 = 65535. A deep page
        // thus has the same brightness as a shallow one, and the expected 8-bit values are whole
        // numbers.
        if (first_deep)
            make_image16(dir + "/page_0.png", 60, 80, first_bands, 100 * 257);
        else
            make_image(dir + "/page_0.png", 60, 80, first_bands, 100);
        if (second_deep)
            make_image16(dir + "/page_1.png", 60, 80, second_bands, 200 * 257);
        else
            make_image(dir + "/page_1.png", 60, 80, second_bands, 200);

        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(2, dir, out);
        QCOMPARE(run_job(job).failure, QString());
        const QString path = out + "/page_0.png";
        QCOMPARE(image_info(path).bands, bands);
        QCOMPARE(is_16_bit(path), deep);
        // The first page covers rows 0 to 79, so y = 90 is row 10 of the second page. PNG is
        // lossless, which allows the exact comparison below.
        const std::vector<double> first = pixel_at(path, 10, 10), second = pixel_at(path, 10, 90);
        QCOMPARE(QList<double>(first.begin(), first.end()), first_pixel);
        QCOMPARE(QList<double>(second.begin(), second.end()), second_pixel);
        QCOMPARE(png_problems({path}), QString());
    }


    // A grey first page, a red page, a see-through blue page: each output
    // holds them as they are, in every layout; each output decides alone.
    void grey_first_page_keeps_colour_data()
    {
        QTest::addColumn<int>("layout");  // 0 long image, 1 column of 2, 2 grid 2 x 2 gap 10
        QTest::newRow("long image") << 0;
        QTest::newRow("column of 2") << 1;
        QTest::newRow("grid 2 x 2") << 2;
    }

    void grey_first_page_keeps_colour()
    {
        QFETCH(int, layout);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        make_flat(dir + "/page_0.png", 30, 40, {100});
        make_flat(dir + "/page_1.png", 30, 40, {255, 0, 0});
        // Narrower than the others, to leave 10 pixels uncovered beside it, and with alpha 0. Its
        // blue must survive although it cannot be seen, so the page has to be copied and not
        // blended over a background.
        make_flat(dir + "/page_2.png", 20, 40, {0, 0, 255, 0});
        const QString out = sibling_output_folder(dir, kColumnFolder);
        std::unique_ptr<Worker> job;
        // Three pages an output give one long image, two give outputs of 2 and 1 pages, and the 2
        // x 2 grid takes all three and leaves one cell empty.
        if (layout == 2)
            job = std::make_unique<GenLongPng2>(2, 2, 10, dir, out);
        else
            job = std::make_unique<GenLongPng>(layout == 0 ? 3 : 2, dir, out);
        QCOMPARE(run_job(*job).failure, QString());
        const QString first = out + "/page_0.png";
        auto at = [](const QString &path, int x, int y) {
            const std::vector<double> v = pixel_at(path, x, y);
            return QList<double>(v.begin(), v.end());
        };
        using Px = QList<double>;
        if (layout == 0) {
            // The pages start at y = 0, 40 and 80. The last one is the only page with alpha and
            // still decides the mode of the whole image, so the grey and red pages read 255 there.
            QCOMPARE(image_info(first).bands, 4);
            QCOMPARE(at(first, 5, 5), (Px {100, 100, 100, 255}));
            QCOMPARE(at(first, 5, 45), (Px {255, 0, 0, 255}));
            QCOMPARE(at(first, 5, 85), (Px {0, 0, 255, 0}));
            QCOMPARE(at(first, 25, 85), (Px {255, 255, 255, 255}));  // beside the narrower page
        } else if (layout == 1) {
            // The first output has no see-through page, so no alpha.
            QCOMPARE(image_info(first).bands, 3);
            QCOMPARE(at(first, 5, 5), (Px {100, 100, 100}));
            QCOMPARE(at(first, 5, 45), (Px {255, 0, 0}));
            // This output holds only the see-through page, so it has alpha although the output
            // before it has none.
            const QString second = out + "/page_1.png";
            QCOMPARE(image_info(second).bands, 4);
            QCOMPARE(at(second, 5, 5), (Px {0, 0, 255, 0}));
            QCOMPARE(png_problems({second}), QString());
        } else {
            // Cells are 30 x 40 with gaps of 10, so the second column starts at x = 40 and the
            // second row at y = 50. Uncovered parts of a cell are opaque white, while the gap
            // between cells is zero in every band, alpha too.
            QCOMPARE(image_info(first).bands, 4);
            QCOMPARE(at(first, 5, 5), (Px {100, 100, 100, 255}));
            QCOMPARE(at(first, 45, 5), (Px {255, 0, 0, 255}));
            QCOMPARE(at(first, 5, 55), (Px {0, 0, 255, 0}));
            QCOMPARE(at(first, 25, 55), (Px {255, 255, 255, 255}));  // beside the narrower page
            QCOMPARE(at(first, 45, 55), (Px {255, 255, 255, 255}));  // the empty cell
            QCOMPARE(at(first, 35, 5), (Px {0, 0, 0, 0}));            // the gap
        }
        QCOMPARE(png_problems({first}), QString());
    }


    // An output says the resolution of its first page that has one, so that
    // it prints at its pages' size; with none among its pages it says none
    // (not libvips' stand-in that readers show as 25.4 dpi).
    void output_says_its_pages_resolution()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        for (int i = 0; i < 3; ++i) {
            const QString path = dir + QStringLiteral("/page_%1.png").arg(i);
            // libvips counts resolution in pixels per millimetre, so 144 dpi is 144 / 25.4, about
            // 5.67. Only the middle page gets a real one; it is not the first page, so the job has
            // to look further than that.
            const double per_mm = i == 1 ? 144 / 25.4 : 1.0;
            (vips::VImage::black(30, 40) + 90 * i)
                .cast(VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("xres", per_mm)->set("yres", per_mm))
                .write_to_file(QFile::encodeName(path).constData());
            if (i != 1) {  // libvips always writes one: take it out
                QByteArray bytes = read_bytes(path);
                // The chunks are removed within the buffer and the new length is returned, so the
                // array is cut to it before it is written back.
                bytes.truncate(int(drop_png_chunks(reinterpret_cast<unsigned char *>(bytes.data()),
                                                   size_t(bytes.size()), "pHYs")));
                write_bytes(path, bytes);
            }
        }
        // In a PNG the horizontal resolution follows the 4-byte chunk type as a big-endian count
        // of pixels per metre. For 144 dpi that is 5669, and 5669 * 0.0254 = 143.99, hence the
        // rounding. A file without the chunk gives 0.
        auto dpi = [](const QString &path) -> int {
            const QByteArray bytes = read_bytes(path);
            const int at = bytes.indexOf("pHYs");
            return at < 0 ? 0 : qRound(qFromBigEndian<quint32>(bytes.constData() + at + 4) * 0.0254);
        };
        struct Case {
            const char *name;
            std::function<std::unique_ptr<Worker>(const QString &out)> job;
            QList<int> dpis;  // of each output; 0: none
        };
        // Pages 0 and 1 share the first output, which takes the 144 of page 1. Page 2 is alone in
        // the second output of the two shorter layouts and has no resolution, so that output must
        // not borrow one from its neighbour.
        const QList<Case> cases = {
            {"long", [&](const QString &out) { return std::make_unique<GenLongPng>(3, dir, out); }, {144}},
            {"column of 2", [&](const QString &out) { return std::make_unique<GenLongPng>(2, dir, out); }, {144, 0}},
            {"grid 1 x 2", [&](const QString &out) { return std::make_unique<GenLongPng2>(1, 2, 5, dir, out); }, {144, 0}},
        };
        for (const Case &one : cases) {
            // Each case writes to a folder of its own, so that no case reads the results of
            // another.
            const QString out = work.file(QString::fromUtf8(one.name));
            std::unique_ptr<Worker> job = one.job(out);
            QCOMPARE(run_job(*job).failure, QString());
            for (int x = 0; x < one.dpis.size(); ++x)
                QVERIFY2(dpi(out + QStringLiteral("/page_%1.png").arg(x)) == one.dpis[x],
                         qPrintable(QStringLiteral("%1, output %2").arg(one.name).arg(x)));
        }
    }

    // What no page covers is opaque white, in the first page's mode.
    void alpha_first_page_fills_with_opaque_white()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        make_image(dir + "/page_0.png", 60, 80, 4, 128);
        // Without alpha and 20 pixels narrower than the first page, so it needs both an added
        // alpha band and filling at its side.
        make_image(dir + "/page_1.png", 40, 80, 3, 200);
        const QString out = sibling_output_folder(dir, kOneClickFolder);
        GenLongPng job(2, dir, out);
        QCOMPARE(run_job(job).failure, QString());
        const QString path = out + "/page_0.png";
        QCOMPARE(pixel_at(path, 10, 10), grey(128, 4));
        // y = 90 is in the second page, whose colours stay and whose new alpha is 255. At x = 50
        // the same row is past its 40 pixels, which is the white checked next.
        QCOMPARE(pixel_at(path, 10, 90), (std::vector<double> {200, 200, 200, 255}));
        QCOMPARE(pixel_at(path, 50, 90), grey(255, 4));
        QCOMPARE(png_problems({path}), QString());
    }


    void grid_tiles_and_gaps_in_mode_data()
    {
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("deep");
        QTest::newRow("grey") << 1 << false;
        QTest::newRow("grey alpha") << 2 << false;
        QTest::newRow("rgb") << 3 << false;
        QTest::newRow("rgba") << 4 << false;
        QTest::newRow("16-bit rgba") << 4 << true;
    }

    void grid_tiles_and_gaps_in_mode()
    {
        QFETCH(int, bands);
        QFETCH(bool, deep);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        // Seven pages leave cells 7 and 8 of the 3 x 3 grid empty, counting from 0 along the rows,
        // so the blank tiles can be looked at.
        for (int i = 0; i < 7; ++i) {
            const QString path = dir + QStringLiteral("/page_%1.png").arg(i);
            if (deep)
                make_image16(path, 30, 40, bands, 128 * 257);
            else
                make_image(path, 30, 40, bands, 128);
        }
        const QString out = sibling_output_folder(dir, kGridFolder);
        GenLongPng2 job(3, 3, 10, dir, out);
        QCOMPARE(run_job(job).failure, QString());
        const QString path = out + "/page_0.png";
        // Full white depends on the depth, so a 16-bit output filled with 255 would be nearly
        // black and fail.
        const double white = deep ? 65535 : 255;
        QCOMPARE(image_info(path).bands, bands);
        QCOMPARE(is_16_bit(path), deep);
        QCOMPARE(pixel_at(path, 5, 5), grey(deep ? 128 * 257 : 128, bands));
        // Columns start at x = 0, 40 and 80 and rows at y = 0, 50 and 100, so x = 35 is between
        // the first two cells. A gap is zero in each band: black without alpha, see-through with
        // it.
        QCOMPARE(pixel_at(path, 35, 5), grey(0, bands));          // gap
        QCOMPARE(pixel_at(path, 45, 105), grey(white, bands));    // tile in cell 7
        // The canvas is 110 x 140, so this is its last pixel, which also shows that the blank tile
        // reaches the very corner.
        QCOMPARE(pixel_at(path, 109, 139), grey(white, bands));   // tile in cell 8
        // x = 75 falls in the gap between the second and third columns. Two blank tiles next to
        // each other must not run together.
        QCOMPARE(pixel_at(path, 75, 135), grey(0, bands));        // gap between tiles
        QCOMPARE(png_problems({path}), QString());
    }


    void damaged_page_is_named_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("truncated");  // else: scrambled pixel data, checksum intact
        QTest::newRow("column, truncated") << false << true;
        QTest::newRow("grid, truncated") << true << true;
        QTest::newRow("column, scrambled") << false << false;
        QTest::newRow("grid, scrambled") << true << false;
    }

    void damaged_page_is_named()
    {
        QFETCH(bool, grid);
        QFETCH(bool, truncated);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 4, 30, 40);
        // page_3.png is damaged: its header reads, its pixels do not.
        // Busy pixels (not random: the damage must hit the same way every run).
        const vips::VImage xy = vips::VImage::xyz(600, 800);
        // The remainder is 0 to 250 and so fits 8 bits. Neighbouring pixels differ widely and
        // compress badly, which keeps the file large enough for the damage below to fall in the
        // pixel data.
        const vips::VImage noise = ((xy[0] * 7919 + xy[1] * 104729) % 251).cast(VIPS_FORMAT_UCHAR);
        noise.pngsave(QFile::encodeName(dir + "/page_3.png").constData());
        QByteArray png = read_bytes(dir + "/page_3.png");
        if (truncated) {
            // The header is at the front of a PNG and survives the cut, so the page's size can
            // still be read.
            png.truncate(png.size() / 100);  // cut within the rows that the canvas shows
        } else {
            // A PNG chunk is a 4-byte length, a 4-byte type, the data and a checksum. The type is
            // what is found, so the length lies 4 bytes before it and the data starts 4 bytes
            // after it.
            const int idat = png.indexOf("IDAT");
            const int length = int(qFromBigEndian<quint32>(png.constData() + idat - 4));
            // Changes 16 bytes inside the compressed stream, past its opening bytes. XOR with a
            // value other than zero is certain to alter each of them.
            for (int i = 20; i < 36; ++i)  // in the first rows, which the canvas shows
                png[idat + 4 + i] = char(png[idat + 4 + i] ^ 0x5a);
            // The checksum covers the type as well as the data, hence length + 4, and is stored
            // right behind the data. Recomputing it lets the chunk pass its check, so the damage
            // shows only when the pixels are decoded.
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + idat), uInt(length + 4)));
            qToBigEndian(crc, png.data() + idat + 4 + length);
        }
        write_bytes(dir + "/page_3.png", png);
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kColumnFolder);
        std::unique_ptr<Worker> job;
        // Both layouts put two pages in an output, so page_3 falls in the second one and the first
        // can be finished before the damage is met.
        if (grid)
            job = std::make_unique<GenLongPng2>(1, 2, 0, dir, out);
        else
            job = std::make_unique<GenLongPng>(2, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY2(run.failure.contains("page_3.png"), qPrintable(run.failure));
        if (truncated) {
            // Its chunks say more than the file holds: refused before anything is written.
            QVERIFY(run.triggers.isEmpty());
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        // The first output, written before, stays whole; nothing half-written.
        QCOMPARE(run.triggers, (Triggers {qMakePair(0, 2)}));
        QCOMPARE(sorted_listing(out), QStringList {"page_0.png"});
        QCOMPARE(pixel_at(out + "/page_0.png", 5, 5)[0], double(page_value(0)));
    }


    // A file whose content is not what its image name says, or whose header
    // promises more than its data holds, is named and stops the job before
    // the earlier results go; one that fails while decoding is named and its
    // output does not appear.
    void bad_jpeg_pages_data()
    {
        // The reason is compared as well as the name, because the rows fail for different causes
        // and a job that stops for the wrong one would otherwise pass.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text under JPG") << "IMG_0002.JPG" << "text" << QStringLiteral("不是png或jpg图片");
        QTest::newRow("svg under jpeg") << "page_1.jpeg" << "svg" << QStringLiteral("不是png或jpg图片");
        QTest::newRow("header claims 65500 x 65500") << "page_1.jpg" << "claim"
                                                     << QStringLiteral("文件头写的尺寸和数据不符");
        QTest::newRow("cut short") << "page_1.jpg" << "cut" << QStringLiteral("已损坏");
    }

    void bad_jpeg_pages()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 1, 64, 48);
        // A good page after the bad one: with page_1 bad, it would be the third output, so its
        // absence shows that the job stops rather than skips.
        make_image(dir + "/page_5.jpg", 64, 48, 3, 40);
        const QString path = dir + "/" + name;
        if (kind == "text") {
            write_bytes(path, "no image here");
        } else if (kind == "svg") {
            // SVG is a real image format that libvips can load when built with support for it. The
            // page must therefore be refused for not being PNG or JPEG, not merely for failing to
            // load.
            write_svg_declaring(path, 64, 48);
        } else if (kind == "claim") {
            // The header promises 65500 * 65500, over 4 billion pixels, while the data holds 64 *
            // 48 = 3072. The job has to notice this before it works with the claimed size.
            write_bytes(path, jpeg_claiming(65500, 65500));
        } else {
            // Busy pixels, so the cut falls in the middle of the scan.
            const vips::VImage xy = vips::VImage::xyz(600, 800);
            ((xy[0] * 7919 + xy[1] * 104729) % 251).cast(VIPS_FORMAT_UCHAR).write_to_file(QFile::encodeName(path));
            QByteArray bytes = read_bytes(path);
            // The headers stay readable and the scan ends halfway, so the page passes the first
            // check and fails on decoding.
            bytes.truncate(bytes.size() / 2);
            write_bytes(path, bytes);
        }
        const QString out = sibling_output_folder(dir, kColumnFolder);
        // Puts earlier results in the output folder, so that the listing shows whether the job has
        // removed them.
        leave_stale_files(out);
        const QStringList earlier = sorted_listing(out);
        GenLongPng job(1, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.contains(name) && run.failure.contains(reason), qPrintable(run.failure));
        // The text, SVG and false-size pages are found before any output is touched, so the
        // earlier results must all remain. The cut page is found only later and is checked below.
        if (kind != "cut") {
            QVERIFY(run.triggers.isEmpty());
            QCOMPARE(sorted_listing(out), earlier);
            return;
        }
        // With one page an output there are three outputs, and only the first is reported. The
        // earlier results have been replaced by then, the bad page leaves no partial file, and
        // page_5 is never reached.
        QCOMPARE(run.triggers, (Triggers {qMakePair(0, 3)}));
        QCOMPARE(sorted_listing(out), with_users_file({"page_0.png"}));
    }


    // CMYK JPEGs (print work) come out as colour, not as RGBA.
    void cmyk_jpeg_page()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 1, 30, 40);
        (vips::VImage::black(30, 40, vips::VImage::option()->set("bands", 4)) + std::vector<double> {0, 255, 255, 0})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
            .jpegsave(QFile::encodeName(dir + "/page_1.jpg").constData());
        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(2, dir, out);
        QCOMPARE(run_job(job).failure, QString());
        const QString path = out + "/page_0.png";
        // CMYK has four bands, as RGBA has. Going by the count alone would take the black ink for
        // alpha and give 4 here.
        QCOMPARE(image_info(path).bands, 3);
        const std::vector<double> red = pixel_at(path, 5, 45);  // no magenta or yellow ink left: red
        // The limits are wide because the colour conversion and JPEG both shift the values; the
        // test asks only for a clear red. y = 45 is row 5 of the second page.
        QVERIFY2(red[0] > 150 && red[1] < 100 && red[2] < 100,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(red[0]).arg(red[1]).arg(red[2])));
    }


    void unreadable_page_is_named()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 3, 30, 40);
        // Replaces a good page between two others. With one page an output, page_0 could have been
        // written before this one was met, so the empty triggers show that the check comes first.
        QFile bad(dir + "/page_1.png");
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("no image here");
        // Closing writes out the buffered text, so the job reads the replaced content.
        bad.close();
        const QString out = sibling_output_folder(dir, kColumnFolder);
        leave_stale_files(out);
        const QStringList earlier = sorted_listing(out);
        GenLongPng job(1, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.contains("page_1.png"), qPrintable(run.failure));
        QVERIFY(run.triggers.isEmpty());
        // Every page is checked before the earlier results go.
        QCOMPARE(sorted_listing(out), earlier);
    }


    void no_png_in_folder_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("column") << false;
        QTest::newRow("grid") << true;
    }

    void no_png_in_folder()
    {
        QFETCH(bool, grid);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        // The folder exists and is not empty, but neither file has an ending that is taken, so the
        // job has nothing to stitch.
        write_bytes(dir + "/page_0.gif", "GIF89a");
        write_bytes(dir + "/notes.txt", "notes");
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kColumnFolder);
        leave_stale_files(out);
        const QStringList earlier = sorted_listing(out);
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(3, 3, 10, dir, out);
        else
            job = std::make_unique<GenLongPng>(5, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY2(run.failure.contains(QStringLiteral("没有可拼接的png或jpg图片")), qPrintable(run.failure));
        // The message lists the endings that are accepted, and .jpeg must be among them.
        QVERIFY2(run.failure.contains(QStringLiteral(".jpeg")), qPrintable(run.failure));
        QVERIFY(run.triggers.isEmpty());
        // A job without pages must end before it clears the output folder, or the user would lose
        // the earlier results and get nothing in return.
        QCOMPARE(sorted_listing(out), earlier);
    }
};

// The test class is defined in this .cpp file, so its moc output is included below, once the class
// is known.
QTEST_MAIN(StitchPagesTest)
#include "test_stitch_pages.moc"
