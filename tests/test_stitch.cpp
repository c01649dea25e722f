#include "folder_listing.h"
#include "output_names.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QtTest>
#include <QtEndian>
#include <climits>
#include <zlib.h>
#include <vips/vips8>

namespace {

using Triggers = QList<QPair<int, int>>;

struct JobRun {
    Triggers triggers;
    QString failure;
    QStringList printed;
};

JobRun run_job(Worker &job)
{
    JobRun result;
    QObject::connect(&job, &Worker::trigger, [&](int index, int count) { result.triggers << qMakePair(index, count); });
    StdoutCapture out;
    job.run();
    result.printed = out.lines();
    result.failure = job.failure_reason();
    return result;
}

// Grey value of page i as make_pages writes it.
int page_value(int i)
{
    return 10 + (i * 20) % 240;
}

QStringList sorted_listing(const QString &dir)
{
    QStringList names = list_folder(dir).value_or(QStringList {QStringLiteral("<missing>")});
    names.sort();
    return names;
}

QStringList page_names(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("page_%1.png").arg(i);
    names.sort();
    return names;
}

Triggers expected_triggers(int count)
{
    Triggers pairs;
    for (int i = 0; i < count; ++i)
        pairs << qMakePair(i, count);
    return pairs;
}

void leave_stale_files(const QString &out)
{
    QDir().mkpath(out);
    for (int i = 0; i < 12; ++i)
        make_image(out + QStringLiteral("/page_%1.png").arg(i), 5, 5);
    QFile(out + "/old.txt").open(QIODevice::WriteOnly);
}

std::vector<double> grey(double v, int bands)
{
    return std::vector<double>(size_t(bands), v);
}

// An RGB page whose every pixel differs from its neighbours, so a page one
// pixel out of place cannot match.
vips::VImage make_busy_page(const QString &path, int width, int height, int seed)
{
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage r = (xy[0] * (3 + seed) + xy[1] * 7) % 251;
    const vips::VImage g = (xy[0] * 5 + xy[1] * (11 + seed)) % 241;
    const vips::VImage page = vips::VImage::bandjoin(std::vector<vips::VImage> {r, g, (r + g + seed * 40) % 256})
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    page.pngsave(QFile::encodeName(path).constData());
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

// Each page on a white cell of the largest page's size, at the cell's
// upper-left corner; `tiles` white cells after them; the cells joined
// `columns` across with black gaps. A column is the case of one column
// and no gap.
vips::VImage cells_reference(const std::vector<vips::VImage> &pages, int columns, int gap, int tiles = 0)
{
    int width = 0, height = 0;
    for (const vips::VImage &page : pages) {
        width = std::max(width, page.width());
        height = std::max(height, page.height());
    }
    std::vector<vips::VImage> cells;
    for (const vips::VImage &page : pages)
        cells.push_back(page.embed(0, 0, width, height,
                                   vips::VImage::option()
                                       ->set("extend", VIPS_EXTEND_BACKGROUND)
                                       ->set("background", std::vector<double> {255})));
    for (int t = 0; t < tiles; ++t)
        cells.push_back((vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 255)
                            .cast(VIPS_FORMAT_UCHAR));
    return vips::VImage::arrayjoin(cells, vips::VImage::option()
                                              ->set("across", std::min<int>(columns, int(cells.size())))
                                              ->set("shim", gap)
                                              ->set("background", std::vector<double> {0}));
}

// A column of pages, each at its own height, white beside the narrower ones.
vips::VImage column_reference(const std::vector<vips::VImage> &pages)
{
    std::vector<vips::VImage> rows;
    for (const vips::VImage &page : pages)
        rows.push_back(cells_reference({page}, 1, 0));
    int width = 0;
    for (const vips::VImage &page : pages)
        width = std::max(width, page.width());
    vips::VImage column;
    for (vips::VImage &row : rows) {
        row = row.embed(0, 0, width, row.height(),
                        vips::VImage::option()
                            ->set("extend", VIPS_EXTEND_BACKGROUND)
                            ->set("background", std::vector<double> {255}));
        column = column.is_null() ? row : column.join(row, VIPS_DIRECTION_VERTICAL);
    }
    return column;
}

// A blank grey PNG of width x height: an honest file, small on disk
// however large, for the size checks that run before any pixel is decoded.
void make_png_declaring(const QString &path, int width, int height)
{
    vips::VImage::black(width, height)
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave(QFile::encodeName(path).constData(), vips::VImage::option()->set("compression", 9));
}

// A flat image of width x height whose bands hold values (grey, grey and
// alpha, RGB, RGBA), 8 bits a band; the file's extension picks the format.
void make_flat(const QString &path, int width, int height, const std::vector<double> &values)
{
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
    void *buffer = nullptr;
    size_t size = 0;
    (vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)) + 90)
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_buffer(".jpg", &buffer, &size);
    QByteArray bytes(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    const int frame = bytes.indexOf("\xff\xc0");
    qToBigEndian(quint16(height), bytes.data() + frame + 5);
    qToBigEndian(quint16(width), bytes.data() + frame + 7);
    return bytes;
}

// Every PNG file the job wrote into out, for the strict readers.
QStringList written_pngs(const QString &out)
{
    QStringList paths;
    for (const QString &name : sorted_listing(out))
        if (name.endsWith(QLatin1String(".png")))
            paths << out + QLatin1Char('/') + name;
    return paths;
}

// Largest difference between the written file and the expected image; -1
// when their sizes or bands differ.
double difference(const QString &path, const vips::VImage &expected)
{
    const vips::VImage written = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    if (written.width() != expected.width() || written.height() != expected.height()
        || written.bands() != expected.bands())
        return -1;
    return (written - expected).abs().max();
}

}  // namespace

class StitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // ---------------------------------------------------------------- column

    void column_groups_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qlonglong>("group");
        QTest::addColumn<QList<int>>("pages_per_image");
        QTest::newRow("11 in 5") << 11 << 5LL << QList<int> {5, 5, 1};
        QTest::newRow("10 in 5") << 10 << 5LL << QList<int> {5, 5};
        QTest::newRow("3 in 5") << 3 << 5LL << QList<int> {3};
        QTest::newRow("group of 1") << 4 << 1LL << QList<int> {1, 1, 1, 1};
        QTest::newRow("one image, huge group") << 6 << LLONG_MAX << QList<int> {6};
    }
    void column_groups()
    {
        QFETCH(int, count);
        QFETCH(qlonglong, group);
        QFETCH(QList<int>, pages_per_image);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, count, 60, 80);
        const QString out = sibling_output_folder(dir, kColumnFolder);
        leave_stale_files(out);

        GenLongPng job(group, dir, out);
        const JobRun run = run_job(job);
        QCOMPARE(run.failure, QString());
        QCOMPARE(job.long_png_path, out + "/page_{}.png");
        QCOMPARE(run.triggers, expected_triggers(pages_per_image.size()));
        QCOMPARE(sorted_listing(out), page_names(pages_per_image.size()));
        QVERIFY(run.printed.isEmpty());
        int page = 0;
        for (int x = 0; x < pages_per_image.size(); ++x) {
            const QString path = out + QStringLiteral("/page_%1.png").arg(x);
            const PixelSample info = image_info(path);
            QCOMPARE(info.width, 60);
            QCOMPARE(info.height, 80 * pages_per_image[x]);
            QCOMPARE(info.bands, 3);
            for (int y = 0; y < pages_per_image[x]; ++y, ++page) {
                QCOMPARE(pixel_at(path, 30, y * 80)[0], double(page_value(page)));
                QCOMPARE(pixel_at(path, 59, y * 80 + 79)[0], double(page_value(page)));
            }
        }
        QCOMPARE(page, count);
        QCOMPARE(png_problems(written_pngs(out)), QString());
    }

    // Camera and phone names take part, PNG or JPEG by content whatever the
    // ending says; other files beside them do not.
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
        make_image(dir + "/page_5.JPG", 60, 80, 1, 120);
        make_image(dir + "/page_10.png", 60, 80, 3, 170);
        QVERIFY(QFile::rename(dir + "/page_10.png", dir + "/page_10.JPG"));  // a PNG under a JPEG name
        make_image(dir + "/page_7.jpg", 60, 80, 3, 70);
        write_bytes(dir + "/page_8.gif", "GIF89a");
        write_bytes(dir + "/page_9.jpg.txt", "notes");
        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(10, dir, out);
        const JobRun run = run_job(job);
        QCOMPARE(run.failure, QString());
        QCOMPARE(run.triggers, expected_triggers(1));
        QVERIFY(run.printed.isEmpty());  // the page numbers read, ".jpeg" too
        const QString path = out + "/page_0.png";
        QCOMPARE(image_info(path).height, 8 * 80);
        QCOMPARE(image_info(path).bands, 3);
        const QList<int> values {50, 90, 150, 200, 30, 120, 70, 170};
        for (int i = 0; i < values.size(); ++i)
            for (double v : pixel_at(path, 30, 80 * i + 40))  // JPEG may be a step off
                QVERIFY2(qAbs(v - values[i]) <= 2, qPrintable(QStringLiteral("page %1: %2").arg(i).arg(v)));
        QCOMPARE(png_problems({path}), QString());
    }

    // Pages of other sizes lose nothing: each takes its own height, the
    // image is as wide as its widest page, white beside the narrower ones.
    void column_pages_of_other_sizes_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<qlonglong>("group");
        QTest::newRow("portrait, landscape, small") << QList<QSize> {{300, 400}, {350, 450}, {200, 300}} << 3LL;
        QTest::newRow("wide page in the middle") << QList<QSize> {{60, 80}, {120, 50}, {60, 80}, {60, 80}} << 4LL;
        QTest::newRow("each image as wide as its own pages")
            << QList<QSize> {{300, 400}, {350, 450}, {200, 300}} << 2LL;
        QTest::newRow("one size: the plain stack") << QList<QSize> {{70, 90}, {70, 90}, {70, 90}} << 3LL;
    }
    void column_pages_of_other_sizes()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(qlonglong, group);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        std::vector<vips::VImage> pages;
        for (int i = 0; i < sizes.size(); ++i)
            pages.push_back(make_busy_page(dir + QStringLiteral("/page_%1.png").arg(i), sizes[i].width(),
                                           sizes[i].height(), i));
        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(group, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const int images = int((sizes.size() + group - 1) / group);
        QCOMPARE(run.triggers, expected_triggers(images));
        for (int x = 0; x < images; ++x) {
            const auto first = pages.begin() + x * group;
            const std::vector<vips::VImage> part(first, std::min(first + group, pages.end()));
            QCOMPARE(difference(out + QStringLiteral("/page_%1.png").arg(x), column_reference(part)), 0.0);
        }
        QCOMPARE(png_problems(written_pngs(out)), QString());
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
        QTest::newRow("grey alpha then rgb") << 2 << false << 3 << false << 4 << false
                                             << QList<double> {100, 100, 100, 100}
                                             << QList<double> {200, 200, 200, 255};
        QTest::newRow("grey then grey alpha") << 1 << false << 2 << false << 2 << false << QList<double> {100, 255}
                                              << QList<double> {200, 200};
        QTest::newRow("16-bit then 8-bit is 8-bit") << 3 << true << 3 << false << 3 << false
                                                    << QList<double> {100, 100, 100} << QList<double> {200, 200, 200};
        QTest::newRow("8-bit then 16-bit is 8-bit") << 3 << false << 3 << true << 3 << false
                                                    << QList<double> {100, 100, 100} << QList<double> {200, 200, 200};
        QTest::newRow("16-bit grey then rgba") << 1 << true << 4 << false << 4 << false
                                               << QList<double> {100, 100, 100, 255}
                                               << QList<double> {200, 200, 200, 200};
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
        make_flat(dir + "/page_2.png", 20, 40, {0, 0, 255, 0});
        const QString out = sibling_output_folder(dir, kColumnFolder);
        std::unique_ptr<Worker> job;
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
            const QString second = out + "/page_1.png";
            QCOMPARE(image_info(second).bands, 4);
            QCOMPARE(at(second, 5, 5), (Px {0, 0, 255, 0}));
            QCOMPARE(png_problems({second}), QString());
        } else {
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

    // What no page covers is opaque white, in the first page's mode.
    void alpha_first_page_fills_with_opaque_white()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        make_image(dir + "/page_0.png", 60, 80, 4, 128);
        make_image(dir + "/page_1.png", 40, 80, 3, 200);
        const QString out = sibling_output_folder(dir, kOneClickFolder);
        GenLongPng job(2, dir, out);
        QCOMPARE(run_job(job).failure, QString());
        const QString path = out + "/page_0.png";
        QCOMPARE(pixel_at(path, 10, 10), grey(128, 4));
        QCOMPARE(pixel_at(path, 10, 90), (std::vector<double> {200, 200, 200, 255}));
        QCOMPARE(pixel_at(path, 50, 90), grey(255, 4));
        QCOMPARE(png_problems({path}), QString());
    }

    // ---------------------------------------------------------------- grid

    void grid_layouts_data()
    {
        // Pages are 30 x 40; sizes are (width, height) of each output image.
        QTest::addColumn<int>("count");
        QTest::addColumn<qlonglong>("rows");
        QTest::addColumn<qlonglong>("columns");
        QTest::addColumn<qlonglong>("gap");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QList<int>>("tile_cells");  // white cells of the last output
        QTest::newRow("7 in 3x3 gap 10") << 7 << 3LL << 3LL << 10LL << QList<QSize> {{110, 140}} << QStringList {"9"}
                                         << QList<int> {7, 8};
        QTest::newRow("20 in 3x3") << 20 << 3LL << 3LL << 5LL << QList<QSize> {{100, 130}, {100, 130}, {65, 40}}
                                   << QStringList {"20", "20", "20"} << QList<int> {};
        QTest::newRow("13 in 3x3") << 13 << 3LL << 3LL << 5LL << QList<QSize> {{100, 130}, {100, 85}}
                                   << QStringList {"13", "18"} << QList<int> {4, 5};
        QTest::newRow("6 in 3x3") << 6 << 3LL << 3LL << 5LL << QList<QSize> {{100, 85}} << QStringList {"9"}
                                  << QList<int> {};
        QTest::newRow("4 in 1x5") << 4 << 1LL << 5LL << 5LL << QList<QSize> {{135, 40}} << QStringList {"4"}
                                  << QList<int> {};
        QTest::newRow("5 in 3x1") << 5 << 3LL << 1LL << 5LL << QList<QSize> {{30, 130}, {30, 85}}
                                  << QStringList {"5", "5"} << QList<int> {};
        QTest::newRow("9 in 3x3") << 9 << 3LL << 3LL << 5LL << QList<QSize> {{100, 130}} << QStringList {"9"}
                                  << QList<int> {};
        QTest::newRow("18 in 3x3") << 18 << 3LL << 3LL << 5LL << QList<QSize> {{100, 130}, {100, 130}}
                                   << QStringList {"18", "18"} << QList<int> {};
        QTest::newRow("7 in 2x2") << 7 << 2LL << 2LL << 5LL << QList<QSize> {{65, 85}, {65, 85}}
                                  << QStringList {"7", "8"} << QList<int> {3};
        QTest::newRow("gap 0") << 7 << 3LL << 3LL << 0LL << QList<QSize> {{90, 120}} << QStringList {"9"}
                               << QList<int> {7, 8};
        QTest::newRow("huge grid") << 3 << LLONG_MAX << LLONG_MAX << 0LL << QList<QSize> {{90, 40}}
                                   << QStringList {"3"} << QList<int> {};
    }
    void grid_layouts()
    {
        QFETCH(int, count);
        QFETCH(qlonglong, rows);
        QFETCH(qlonglong, columns);
        QFETCH(qlonglong, gap);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QStringList, printed);
        QFETCH(QList<int>, tile_cells);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, count, 30, 40);
        write_bytes(dir + "/page_99.gif", "GIF89a");  // not an image name
        const QString out = sibling_output_folder(dir, kGridFolder);
        leave_stale_files(out);

        GenLongPng2 job(rows, columns, gap, dir, out);
        const JobRun run = run_job(job);
        QCOMPARE(run.failure, QString());
        QCOMPARE(job.long_png_path, out + "/page_{}.png");
        QCOMPARE(run.triggers, expected_triggers(sizes.size()));
        QCOMPARE(run.printed, printed);
        QCOMPARE(sorted_listing(out), page_names(sizes.size()));

        const long long cells = rows > LLONG_MAX / columns ? LLONG_MAX : rows * columns;
        int page = 0;
        for (int x = 0; x < sizes.size(); ++x) {
            const QString path = out + QStringLiteral("/page_%1.png").arg(x);
            const PixelSample info = image_info(path);
            QCOMPARE(QSize(info.width, info.height), sizes[x]);
            auto cell_value = [&](long long k) {
                return pixel_at(path, int(k % columns * (30 + gap)) + 29, int(k / columns * (40 + gap)) + 39)[0];
            };
            for (long long k = 0; k < cells && page < count; ++k, ++page)
                QCOMPARE(cell_value(k), double(page_value(page)));
            if (x == sizes.size() - 1)
                for (int k : tile_cells)
                    QCOMPARE(cell_value(k), 255.0);
            if (gap > 0 && info.width > 30)
                QCOMPARE(pixel_at(path, 30 + int(gap) / 2, 20)[0], 0.0);
        }
        QCOMPARE(page, count);
        QCOMPARE(png_problems(written_pngs(out)), QString());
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
        const double white = deep ? 65535 : 255;
        QCOMPARE(image_info(path).bands, bands);
        QCOMPARE(is_16_bit(path), deep);
        QCOMPARE(pixel_at(path, 5, 5), grey(deep ? 128 * 257 : 128, bands));
        QCOMPARE(pixel_at(path, 35, 5), grey(0, bands));          // gap
        QCOMPARE(pixel_at(path, 45, 105), grey(white, bands));    // tile in cell 7
        QCOMPARE(pixel_at(path, 109, 139), grey(white, bands));   // tile in cell 8
        QCOMPARE(pixel_at(path, 75, 135), grey(0, bands));        // gap between tiles
        QCOMPARE(png_problems({path}), QString());
    }

    // Every grid image against one built another way: a cell as large as
    // the largest page of that image, each page at its upper-left corner on
    // white, black gaps. Pages of one size give today's grid unchanged.
    void grid_against_reference_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<qlonglong>("rows");
        QTest::addColumn<qlonglong>("columns");
        QTest::addColumn<qlonglong>("gap");
        QTest::addColumn<QList<int>>("tiles");  // white tiles shown in each image
        QTest::newRow("one size, partial grid with tiles")
            << QVector<QSize>(7, QSize(30, 40)).toList() << 3LL << 3LL << 10LL << QList<int> {2};
        QTest::newRow("one size, two full grids") << QVector<QSize>(8, QSize(25, 20)).toList() << 2LL << 2LL << 3LL
                                                  << QList<int> {0, 0};
        QTest::newRow("mixed sizes")
            << QList<QSize> {{30, 40}, {45, 50}, {20, 20}, {30, 40}} << 2LL << 2LL << 10LL << QList<int> {0};
        QTest::newRow("mixed sizes, tile of the cell's size")
            << QList<QSize> {{30, 40}, {45, 20}, {20, 55}} << 2LL << 2LL << 5LL << QList<int> {1};
        QTest::newRow("each image its own cell")
            << QList<QSize> {{30, 40}, {60, 20}, {20, 20}, {10, 70}, {25, 25}} << 1LL << 2LL << 4LL
            << QList<int> {0, 0, 0};
        QTest::newRow("one column, taller page") << QList<QSize> {{30, 40}, {30, 55}, {30, 40}} << 3LL << 1LL
                                                 << 10LL << QList<int> {0};
    }
    void grid_against_reference()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(qlonglong, rows);
        QFETCH(qlonglong, columns);
        QFETCH(qlonglong, gap);
        QFETCH(QList<int>, tiles);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        std::vector<vips::VImage> pages;
        for (int i = 0; i < sizes.size(); ++i)
            pages.push_back(make_busy_page(dir + QStringLiteral("/page_%1.png").arg(i), sizes[i].width(),
                                           sizes[i].height(), i));
        const QString out = sibling_output_folder(dir, kGridFolder);
        GenLongPng2 job(rows, columns, gap, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QCOMPARE(run.triggers, expected_triggers(tiles.size()));
        const long long cells = rows * columns;
        for (int x = 0; x < tiles.size(); ++x) {
            const auto first = pages.begin() + x * cells;
            const std::vector<vips::VImage> part(first, std::min(first + cells, pages.end()));
            const vips::VImage expected = cells_reference(part, int(columns), int(gap), tiles[x]);
            QCOMPARE(difference(out + QStringLiteral("/page_%1.png").arg(x), expected), 0.0);
        }
        QCOMPARE(png_problems(written_pngs(out)), QString());
    }

    // ---------------------------------------------------------------- failures

    void image_folder_as_output_is_refused_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("alias");
        QTest::newRow("column, same path") << false << "";
        QTest::newRow("column, other spelling") << false << "/../一键长图/.";
        QTest::newRow("grid, same path") << true << "";
        QTest::newRow("grid, other spelling") << true << "/./";
    }
    void image_folder_as_output_is_refused()
    {
        QFETCH(bool, grid);
        QFETCH(QString, alias);
        TempWorkDir work;
        const QString dir = work.file(kOneClickFolder);
        make_pages(dir, 3, 30, 40);
        const QString out = dir + alias;
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(2, 2, 0, dir, out);
        else
            job = std::make_unique<GenLongPng>(3, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY(run.failure.contains(dir));
        QVERIFY(run.triggers.isEmpty());
        QCOMPARE(sorted_listing(dir), page_names(3));
        QCOMPARE(image_info(dir + "/page_2.png").width, 30);
    }

    void output_path_taken_by_a_file()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 2, 30, 40);
        const QString out = sibling_output_folder(dir, kColumnFolder);
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        GenLongPng job(2, dir, out);
        const JobRun run = run_job(job);
        QVERIFY(run.failure.contains(out));
        QVERIFY(run.triggers.isEmpty());
        QVERIFY(QFileInfo(out).isFile());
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
        const vips::VImage noise = ((xy[0] * 7919 + xy[1] * 104729) % 251).cast(VIPS_FORMAT_UCHAR);
        noise.pngsave(QFile::encodeName(dir + "/page_3.png").constData());
        QByteArray png = read_bytes(dir + "/page_3.png");
        if (truncated) {
            png.truncate(png.size() / 100);  // cut within the rows that the canvas shows
        } else {
            const int idat = png.indexOf("IDAT");
            const int length = int(qFromBigEndian<quint32>(png.constData() + idat - 4));
            for (int i = 20; i < 36; ++i)  // in the first rows, which the canvas shows
                png[idat + 4 + i] = char(png[idat + 4 + i] ^ 0x5a);
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + idat), uInt(length + 4)));
            qToBigEndian(crc, png.data() + idat + 4 + length);
        }
        write_bytes(dir + "/page_3.png", png);
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kColumnFolder);
        std::unique_ptr<Worker> job;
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

    // An output file that cannot be written is named as the user knows it,
    // never by its temporary name, with the reason in words. A folder in the
    // way provokes it even for root, whom permissions do not stop.
    void output_file_cannot_be_written_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("in_the_way");
        QTest::addColumn<QString>("reason");
        QTest::newRow("column, final name") << false << "page_1.png" << QStringLiteral("这是一个文件夹");
        QTest::newRow("grid, final name") << true << "page_1.png" << QStringLiteral("这是一个文件夹");
    }
    void output_file_cannot_be_written()
    {
        QFETCH(bool, grid);
        QFETCH(QString, in_the_way);
        QFETCH(QString, reason);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 4, 30, 40);
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kColumnFolder);
        QVERIFY(QDir().mkpath(out + "/" + in_the_way));  // the reset leaves folders alone
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(1, 2, 0, dir, out);
        else
            job = std::make_unique<GenLongPng>(2, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY2(run.failure.contains(out + "/page_1.png"), qPrintable(run.failure));
        QVERIFY2(run.failure.contains(reason), qPrintable(run.failure));
        QVERIFY2(!run.failure.contains(".part"), qPrintable(run.failure));
        QCOMPARE(run.triggers, (Triggers {qMakePair(0, 2)}));
        // The first image stays whole; no temporary file is left behind.
        QCOMPARE(pixel_at(out + "/page_0.png", 5, 5)[0], double(page_value(0)));
        QStringList left = sorted_listing(out);
        left.removeAll(in_the_way);
        QCOMPARE(left, QStringList {"page_0.png"});
    }

    // The output pattern's braces are the file name's: a folder may have its own.
    void folder_with_braces_in_its_name()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("a{}b/") + kPageImageFolder);
        make_pages(dir, 3, 30, 40);
        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(2, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QCOMPARE(sorted_listing(out), (QStringList {"page_0.png", "page_1.png"}));
    }

    // A file whose content is not what its image name says, or whose header
    // promises more than its data holds, is named and stops the job before
    // the earlier results go; one that fails while decoding is named and its
    // output does not appear.
    void bad_jpeg_pages_data()
    {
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
        make_image(dir + "/page_5.jpg", 64, 48, 3, 40);
        const QString path = dir + "/" + name;
        if (kind == "text") {
            write_bytes(path, "no image here");
        } else if (kind == "svg") {
            write_svg_declaring(path, 64, 48);
        } else if (kind == "claim") {
            write_bytes(path, jpeg_claiming(65500, 65500));
        } else {
            // Busy pixels, so the cut falls in the middle of the scan.
            const vips::VImage xy = vips::VImage::xyz(600, 800);
            ((xy[0] * 7919 + xy[1] * 104729) % 251).cast(VIPS_FORMAT_UCHAR).write_to_file(QFile::encodeName(path));
            QByteArray bytes = read_bytes(path);
            bytes.truncate(bytes.size() / 2);
            write_bytes(path, bytes);
        }
        const QString out = sibling_output_folder(dir, kColumnFolder);
        leave_stale_files(out);
        const QStringList earlier = sorted_listing(out);
        GenLongPng job(1, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.contains(name) && run.failure.contains(reason), qPrintable(run.failure));
        if (kind != "cut") {
            QVERIFY(run.triggers.isEmpty());
            QCOMPARE(sorted_listing(out), earlier);
            return;
        }
        QCOMPARE(run.triggers, (Triggers {qMakePair(0, 3)}));
        QCOMPARE(sorted_listing(out), QStringList {"page_0.png"});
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
        QCOMPARE(image_info(path).bands, 3);
        const std::vector<double> red = pixel_at(path, 5, 45);  // no magenta or yellow ink left: red
        QVERIFY2(red[0] > 150 && red[1] < 100 && red[2] < 100,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(red[0]).arg(red[1]).arg(red[2])));
    }

    void unreadable_page_is_named()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 3, 30, 40);
        QFile bad(dir + "/page_1.png");
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("no image here");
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
        QVERIFY2(run.failure.contains(QStringLiteral(".jpeg")), qPrintable(run.failure));
        QVERIFY(run.triggers.isEmpty());
        QCOMPARE(sorted_listing(out), earlier);
    }

    void bad_values_fail_cleanly_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<qlonglong>("a");  // group size, or rows
        QTest::addColumn<qlonglong>("b");  // columns
        QTest::addColumn<qlonglong>("c");  // gap
        QTest::addColumn<QString>("reason");
        QTest::newRow("group size 0") << false << 0LL << 0LL << 0LL << "大于0";
        QTest::newRow("negative group size") << false << -3LL << 0LL << 0LL << "大于0";
        QTest::newRow("rows 0") << true << 0LL << 3LL << 0LL << "大于0";
        QTest::newRow("negative columns") << true << 3LL << -1LL << 0LL << "大于0";
        QTest::newRow("negative gap") << true << 3LL << 3LL << -1LL << "负数";
        QTest::newRow("too wide") << true << 1LL << 2LL << 20000000LL << "太宽";
        QTest::newRow("too tall") << true << 3LL << 1LL << 20000000LL << "太高";
        QTest::newRow("overflowing gap") << true << 2LL << 2LL << LLONG_MAX << "太宽";
    }
    void bad_values_fail_cleanly()
    {
        QFETCH(bool, grid);
        QFETCH(qlonglong, a);
        QFETCH(qlonglong, b);
        QFETCH(qlonglong, c);
        QFETCH(QString, reason);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 3, 30, 40);
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kColumnFolder);
        leave_stale_files(out);
        const QStringList earlier = sorted_listing(out);
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(a, b, c, dir, out);
        else
            job = std::make_unique<GenLongPng>(a, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY2(run.failure.contains(reason), qPrintable(run.failure));
        QVERIFY(run.triggers.isEmpty());
        // A refused job leaves the earlier results as they were.
        QCOMPARE(sorted_listing(out), earlier);
        QCOMPARE(sorted_listing(dir), page_names(3));
    }

    // The size checks use every page's own size, for every output image,
    // before anything is written.
    void too_large_with_real_sizes_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("column of tall pages") << false << QList<QSize> {{1, 4000000}, {1, 4000000}, {1, 4000000}}
                                              << "太高";
        QTest::newRow("column, short first page")
            << false << QList<QSize> {{1, 10}, {1, 6000000}, {1, 6000000}} << "太高";
        QTest::newRow("column, the second image too tall")
            << false << QList<QSize> {{1, 10}, {1, 10}, {1, 10}, {1, 6000000}, {1, 6000000}, {1, 10}} << "太高";
        QTest::newRow("grid, small first page") << true << QList<QSize> {{10, 1}, {6000000, 1}, {6000000, 1}}
                                                << "太宽";
    }
    void too_large_with_real_sizes()
    {
        QFETCH(bool, grid);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QString, reason);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        for (int i = 0; i < sizes.size(); ++i)
            make_png_declaring(dir + QStringLiteral("/page_%1.png").arg(i), sizes[i].width(), sizes[i].height());
        const QString out = sibling_output_folder(dir, grid ? kGridFolder : kOneClickFolder);
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(1, 3, 0, dir, out);
        else
            job = std::make_unique<GenLongPng>(3, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY2(run.failure.contains(reason), qPrintable(run.failure));
        QVERIFY(run.triggers.isEmpty());
        QVERIFY(!QFileInfo::exists(out));  // nothing made or emptied
    }
};

QTEST_MAIN(StitchTest)
#include "test_stitch.moc"
