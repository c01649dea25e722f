/*
 * Runs the two stitching jobs, GenLongPng for columns and GenLongPng2 for grids, on page images
 * made on the spot, and checks the written files, the progress triggers, the printed lines and the
 * failure text. Each test fills an image folder inside a TempWorkDir, builds a job from that
 * folder and an output folder, and passes it to run_job, whose JobRun result is then examined.
 * Layouts are checked either by sampling single pixels or by comparing whole images with
 * references built here with libvips. The failure tests also check what a refused job leaves on
 * disk. libvips must be set up before the first page is made, which initTestCase does.
 */
#include "folder_listing.h"
#include "output_names.h"
#include "stitch_support.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QtTest>
#include <climits>
#include <vips/vips8>

namespace {

// An RGB page whose every pixel differs from its neighbours, so a page one
// pixel out of place cannot match.
vips::VImage make_busy_page(const QString &path, int width, int height, int seed)
{
    // Band 0 of xyz holds each pixel's x and band 1 its y, so every colour below is a formula over
    // the position. With seed 0 the pixel at (1, 0) becomes (3, 5, 8) and the one at (0, 1)
    // becomes (7, 11, 18). The seed changes the slopes and the blue offset, so swapped pages are
    // noticed as well.
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage r = (xy[0] * (3 + seed) + xy[1] * 7) % 251;
    const vips::VImage g = (xy[0] * 5 + xy[1] * (11 + seed)) % 241;
    // The remainders keep every band within 0 to 255, so the cast to 8 bits clips nothing.
    const vips::VImage page = vips::VImage::bandjoin(std::vector<vips::VImage> {r, g, (r + g + seed * 40) % 256})
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    page.pngsave(QFile::encodeName(path).constData());
    // The page is read back from the file, so references are built from the same stored pixels
    // that the job will load.
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

// Each page on a white cell of the largest page's size, at the cell's
// upper-left corner; `tiles` white cells after them; the cells joined
// `columns` across with black gaps. A column is the case of one column
// and no gap.
vips::VImage cells_reference(const std::vector<vips::VImage> &pages, int columns, int gap, int tiles = 0)
{
    // Width and height are maximised separately, so the cell may match no single page: 30x40,
    // 45x20 and 20x55 give a cell of 45x55.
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
    // Adding 255 turns the black image into a floating-point one, so it is cast back to the 8-bit
    // format of the pages.
    for (int t = 0; t < tiles; ++t)
        cells.push_back((vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 255)
                            .cast(VIPS_FORMAT_UCHAR));
    // The row is never wider than the number of cells. A last image with one page in a two-column
    // grid is therefore one cell wide, with no empty cell and no gap beside it.
    return vips::VImage::arrayjoin(cells, vips::VImage::option()
                                              ->set("across", std::min<int>(columns, int(cells.size())))
                                              ->set("shim", gap)
                                              ->set("background", std::vector<double> {0}));
}

// A column of pages, each at its own height, white beside the narrower ones.
vips::VImage column_reference(const std::vector<vips::VImage> &pages)
{
    // A single page passed through cells_reference keeps its own size, since it is the largest of
    // its group. That is what lets rows of a column differ in height, unlike grid cells.
    std::vector<vips::VImage> rows;
    for (const vips::VImage &page : pages)
        rows.push_back(cells_reference({page}, 1, 0));
    int width = 0;
    for (const vips::VImage &page : pages)
        width = std::max(width, page.width());
    // A default VImage is null, which marks that no row has been placed yet; the first row becomes
    // the column and the later ones are joined below it. Pages of 300x400, 350x450 and 200x300 end
    // as one image of 350x1150.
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

// Largest difference between the written file and the expected image; -1
// when their sizes or bands differ.
double difference(const QString &path, const vips::VImage &expected)
{
    // The sizes are compared first because libvips would otherwise enlarge the smaller image to
    // match before subtracting. The subtraction gives signed values, so abs() catches pixels that
    // are too dark as well as too bright. Callers compare the result with 0.0, which makes both -1
    // and any single differing pixel a failure.
    const vips::VImage written = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    if (written.width() != expected.width() || written.height() != expected.height()
        || written.bands() != expected.bands())
        return -1;
    return (written - expected).abs().max();
}

}  // namespace

// Qt Test calls the private slots in the order of their declaration. A slot ending in _data fills
// a table, and the slot of the same name without that ending runs once for each row, fetching the
// columns by name and type.
class StitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // ---------------------------------------------------------------- column

    void column_groups_data()
    {
        // The length of pages_per_image is the expected number of output files, and each entry the
        // number of pages in that file. With 11 pages in groups of 5 the last file gets the one
        // page left over; with 10 there must be no empty third file.
        QTest::addColumn<int>("count");
        QTest::addColumn<qlonglong>("group");
        QTest::addColumn<QList<int>>("pages_per_image");
        QTest::newRow("11 in 5") << 11 << 5LL << QList<int> {5, 5, 1};
        QTest::newRow("10 in 5") << 10 << 5LL << QList<int> {5, 5};
        QTest::newRow("3 in 5") << 3 << 5LL << QList<int> {3};
        QTest::newRow("group of 1") << 4 << 1LL << QList<int> {1, 1, 1, 1};
        // Adding anything to a group size of LLONG_MAX overflows a long long, so this row covers
        // the group arithmetic at its limit. All six pages belong in one image.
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
        // The job gets its output folder from the caller. Files are put there before the run, so
        // the exact listing check below also covers how the job treats what the folder already
        // held.
        const QString out = sibling_output_folder(dir, kColumnFolder);
        leave_stale_files(out);

        GenLongPng job(group, dir, out);
        const JobRun run = run_job(job);
        QCOMPARE(run.failure, QString());
        // The braces are literal: long_png_path is a pattern in which the image number takes their
        // place.
        QCOMPARE(job.long_png_path, out + "/page_{}.png");
        QCOMPARE(run.triggers, expected_triggers(pages_per_image.size()));
        QCOMPARE(sorted_listing(out), with_users_file(page_names(pages_per_image.size())));
        QVERIFY(run.printed.isEmpty());
        // The page counter runs on across the output images while y starts again in each, so page
        // order is checked over file boundaries too. In the row "11 in 5" the only page of the
        // third file must be page 10.
        int page = 0;
        for (int x = 0; x < pages_per_image.size(); ++x) {
            const QString path = out + QStringLiteral("/page_%1.png").arg(x);
            const PixelSample info = image_info(path);
            QCOMPARE(info.width, 60);
            QCOMPARE(info.height, 80 * pages_per_image[x]);
            QCOMPARE(info.bands, 3);
            for (int y = 0; y < pages_per_image[x]; ++y, ++page) {
                // Page y covers rows y * 80 to y * 80 + 79. One sample lies on its first row and
                // the other on its last row at the right edge, so a page shifted up or down runs
                // into its neighbour.
                QCOMPARE(pixel_at(path, 30, y * 80)[0], double(page_value(page)));
                QCOMPARE(pixel_at(path, 59, y * 80 + 79)[0], double(page_value(page)));
            }
        }
        // Reaching the count shows that the files together hold every page once, with none left
        // out at the end.
        QCOMPARE(page, count);
        QCOMPARE(output_png_problems(out), QString());
    }

    // Pages of other sizes lose nothing: each takes its own height, the
    // image is as wide as its widest page, white beside the narrower ones.
    void column_pages_of_other_sizes_data()
    {
        // Expected sizes follow from the widest page and the sum of the heights. The row with the
        // wide page gives 120x290. In groups of two, the three mixed pages give 350x850 and then
        // 200x300, because the width is taken for each image and not for the whole folder.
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
        // Rounded up, so a short last group still counts as an image: 3 pages in groups of 2 give
        // (3 + 2 - 1) / 2 = 2.
        const int images = int((sizes.size() + group - 1) / group);
        QCOMPARE(run.triggers, expected_triggers(images));
        for (int x = 0; x < images; ++x) {
            const auto first = pages.begin() + x * group;
            const std::vector<vips::VImage> part(first, std::min(first + group, pages.end()));
            // A result of 0.0 demands equal size, equal bands and equal pixels, including the
            // white area beside narrow pages.
            QCOMPARE(difference(out + QStringLiteral("/page_%1.png").arg(x), column_reference(part)), 0.0);
        }
        QCOMPARE(output_png_problems(out), QString());
    }

    // ---------------------------------------------------------------- grid

    void grid_layouts_data()
    {
        // Pages are 30 x 40; sizes are (width, height) of each output image.
        QTest::addColumn<int>("count");
        // Three columns with a gap of 10 give 3 * 30 + 2 * 10 = 110 pixels across, and three rows
        // 3 * 40 + 2 * 10 = 140 down. Rows without pages are cut off, so 6 pages in 3x3 are only
        // 85 high with a gap of 5. A single row is cut to its pages, while the last of several
        // rows is filled up with white cells.
        QTest::addColumn<qlonglong>("rows");
        QTest::addColumn<qlonglong>("columns");
        QTest::addColumn<qlonglong>("gap");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QList<int>>("tile_cells");  // white cells of the last output
        QTest::newRow("7 in 3x3 gap 10") << 7 << 3LL << 3LL << 10LL << QList<QSize> {{110, 140}} << QStringList {"9"}
                                         << QList<int> {7, 8};
        // The third image holds the last 2 pages in one row, so it is 2 * 30 + 5 = 65 wide and
        // needs no white cell.
        QTest::newRow("20 in 3x3") << 20 << 3LL << 3LL << 5LL << QList<QSize> {{100, 130}, {100, 130}, {65, 40}}
                                   << QStringList {"20", "20", "20"} << QList<int> {};
        // The second image holds 4 pages on two rows. Cells 4 and 5 complete the second row in
        // white, and the number printed for this image is 18, which is two full grids of 9.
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
        // The product of rows and columns does not fit a long long here. Three pages still have to
        // come out as a single row of 90x40.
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
        QCOMPARE(sorted_listing(out), with_users_file(page_names(sizes.size())));

        // Limits the cell count to LLONG_MAX where the product would overflow. The division needs
        // columns above zero, which holds for every row of the table.
        const long long cells = rows > LLONG_MAX / columns ? LLONG_MAX : rows * columns;
        int page = 0;
        for (int x = 0; x < sizes.size(); ++x) {
            const QString path = out + QStringLiteral("/page_%1.png").arg(x);
            const PixelSample info = image_info(path);
            QCOMPARE(QSize(info.width, info.height), sizes[x]);
            // Reads the lower-right pixel of cell k, counted along the rows. With 3 columns and a
            // gap of 5, cell 4 is sampled at x = 1 * 35 + 29 = 64 and y = 1 * 45 + 39 = 84. A
            // wrong gap or cell size shifts that point off the expected page.
            auto cell_value = [&](long long k) {
                return pixel_at(path, int(k % columns * (30 + gap)) + 29, int(k / columns * (40 + gap)) + 39)[0];
            };
            // Stops at the end of the grid or of the pages, whichever comes first, and carries the
            // page number over to the next image.
            for (long long k = 0; k < cells && page < count; ++k, ++page)
                QCOMPARE(cell_value(k), double(page_value(page)));
            if (x == sizes.size() - 1)
                for (int k : tile_cells)
                    QCOMPARE(cell_value(k), 255.0);
            // Samples the middle of the first vertical gap, which must be black. With a gap of 5
            // that is x = 32. Images one cell wide have no such gap and are left out.
            if (gap > 0 && info.width > 30)
                QCOMPARE(pixel_at(path, 30 + int(gap) / 2, 20)[0], 0.0);
        }
        QCOMPARE(page, count);
        QCOMPARE(output_png_problems(out), QString());
    }

    // Every grid image against one built another way: a cell as large as
    // the largest page of that image, each page at its upper-left corner on
    // white, black gaps. Pages of one size give today's grid unchanged.
    void grid_against_reference_data()
    {
        // The length of tiles is the expected number of output images, and each entry tells
        // cells_reference how many white cells to append after that image's pages.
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
        // The cell is 45x55, taken from two different pages, and the white fourth cell must have
        // that size too. The whole image is then 95x115.
        QTest::newRow("mixed sizes, tile of the cell's size")
            << QList<QSize> {{30, 40}, {45, 20}, {20, 55}} << 2LL << 2LL << 5LL << QList<int> {1};
        // Five pages in 1x2 grids make three images with cells of 60x40, 20x70 and 25x25. The
        // largest page of the folder must not set the cell of the other images.
        QTest::newRow("each image its own cell")
            << QList<QSize> {{30, 40}, {60, 20}, {20, 20}, {10, 70}, {25, 25}} << 1LL << 2LL << 4LL
            << QList<int> {0, 0, 0};
        // In a grid even a single column gives each page the height of the tallest one, so the
        // image is 3 * 55 + 2 * 10 = 185 high. The column job would keep each page's own height.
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
        QCOMPARE(output_png_problems(out), QString());
    }

    // ---------------------------------------------------------------- failures

    void image_folder_as_output_is_refused_data()
    {
        // The alias is appended to the image folder's path. The spelling with "/./" is another
        // string for the same folder, so a plain comparison of the two paths would not notice that
        // output and input coincide.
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
        // Both jobs are held through their base class Worker, so the run and the checks below are
        // the same for either.
        std::unique_ptr<Worker> job;
        if (grid)
            job = std::make_unique<GenLongPng2>(2, 2, 0, dir, out);
        else
            job = std::make_unique<GenLongPng>(3, dir, out);
        const JobRun run = run_job(*job);
        QVERIFY(run.failure.contains(dir));
        QVERIFY(run.triggers.isEmpty());
        // The page images must all survive: preparing the output folder before the refusal could
        // have removed the job's own input.
        QCOMPARE(sorted_listing(dir), page_names(3));
        QCOMPARE(image_info(dir + "/page_2.png").width, 30);
    }

    void output_path_taken_by_a_file()
    {
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        make_pages(dir, 2, 30, 40);
        const QString out = sibling_output_folder(dir, kColumnFolder);
        // An empty file is put where the output folder should go. The job has to fail with that
        // path in its message, report no progress and leave the file in place.
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        GenLongPng job(2, dir, out);
        const JobRun run = run_job(job);
        QVERIFY(run.failure.contains(out));
        QVERIFY(run.triggers.isEmpty());
        QVERIFY(QFileInfo(out).isFile());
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
        // Four pages make two images in either mode, and the folder blocks only the second one,
        // page_1.png. The job therefore fails midway, after page_0.png has been written.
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
        // One trigger is expected, for image 0 of 2; the image that failed must not be reported as
        // done.
        QCOMPARE(run.triggers, (Triggers {qMakePair(0, 2)}));
        // The first image stays whole; no temporary file is left behind.
        QCOMPARE(pixel_at(out + "/page_0.png", 5, 5)[0], double(page_value(0)));
        // With the blocking folder taken out of the list, page_0.png must be all that is left, so
        // a leftover temporary file under any name would show up here.
        QStringList left = sorted_listing(out);
        left.removeAll(in_the_way);
        QCOMPARE(left, QStringList {"page_0.png"});
    }

    // The output pattern's braces are the file name's: a folder may have its own.
    void folder_with_braces_in_its_name()
    {
        TempWorkDir work;
        // Input and output both lie below the folder a{}b. Replacing the first pair of braces in
        // the whole path, and not in the file name, would lead to another folder.
        const QString dir = work.file(QStringLiteral("a{}b/") + kPageImageFolder);
        make_pages(dir, 3, 30, 40);
        const QString out = sibling_output_folder(dir, kColumnFolder);
        GenLongPng job(2, dir, out);
        const JobRun run = run_job(job);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        // The outer parentheses are needed because the preprocessor would otherwise take the comma
        // between the braces as one separating macro arguments.
        QCOMPARE(sorted_listing(out), (QStringList {"page_0.png", "page_1.png"}));
    }

    void bad_values_fail_cleanly_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<qlonglong>("a");  // group size, or rows
        QTest::addColumn<qlonglong>("b");  // columns
        QTest::addColumn<qlonglong>("c");  // gap
        QTest::addColumn<QString>("reason");
        // Column rows use only the first value; the other two are placeholders the test does not
        // pass on.
        QTest::newRow("group size 0") << false << 0LL << 0LL << 0LL << "大于0";
        QTest::newRow("negative group size") << false << -3LL << 0LL << 0LL << "大于0";
        QTest::newRow("rows 0") << true << 0LL << 3LL << 0LL << "大于0";
        QTest::newRow("negative columns") << true << 3LL << -1LL << 0LL << "大于0";
        QTest::newRow("negative gap") << true << 3LL << 3LL << -1LL << "负数";
        // Two pages of 30 and one gap give 20000060 pixels across. The next row has two gaps
        // between three pages of 40 and reaches 40000120 down.
        QTest::newRow("too wide") << true << 1LL << 2LL << 20000000LL << "太宽";
        QTest::newRow("too tall") << true << 3LL << 1LL << 20000000LL << "太高";
        // Adding the page widths to this gap overflows a long long, yet the message must still say
        // too wide.
        QTest::newRow("overflowing gap") << true << 2LL << 2LL << LLONG_MAX << "太宽";
        // Below libvips' limits, but past what viewers open.
        QTest::newRow("a million pixels wide") << true << 1LL << 2LL << 1000000LL << "太宽";
        // Three pages fill two rows of two cells, giving 40060 x 40080, about 1.6 thousand million
        // pixels. Here the area is refused and not a side, so the expected text is the pixel limit
        // itself.
        QTest::newRow("over a gigapixel") << true << 2LL << 2LL << 40000LL << "1000000000";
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
        // The listing is taken after the extra files are in place and compared again after the
        // run, which shows that the values are checked before the output folder is emptied.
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
        // The columns add up to 12000000, 12000010 and, for the second image of the third row,
        // 12000010 pixels. In the last two column rows an estimate from the first page or the
        // first image alone would give just 30 pixels and pass.
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("column of tall pages") << false << QList<QSize> {{1, 4000000}, {1, 4000000}, {1, 4000000}}
                                              << "太高";
        QTest::newRow("column, short first page")
            << false << QList<QSize> {{1, 10}, {1, 6000000}, {1, 6000000}} << "太高";
        QTest::newRow("column, the second image too tall")
            << false << QList<QSize> {{1, 10}, {1, 10}, {1, 10}, {1, 6000000}, {1, 6000000}, {1, 10}} << "太高";
        // Each cell is as wide as the widest page, so three columns need 18000000 pixels, although
        // the first page is only 10 wide.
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

// StitchTest is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included at the end for the test to link.
QTEST_MAIN(StitchTest)
#include "test_stitch.moc"
