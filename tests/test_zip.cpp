/*
 * Runs the image compression job on small folders of generated pictures and checks the files,
 * printed lines, progress reports and failure text that come back. A typical test makes its own
 * temporary work folder, fills an input folder there, calls run_zip with a mode, an output type
 * and a quality, then reads the results from a sibling folder whose name depends on the mode.
 * Slots ending in _data feed rows to the slot of the same name, which runs once for each row. The
 * last test drives ZipPng directly instead, because it has to interrupt the job while it runs.
 */
#include "output_names.h"
#include "page_order.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <cmath>
#include <vips/vips8>

namespace {

// The shrink keeps the aspect ratio and never enlarges; the side that hits
// the box equals it, the other may come out one pixel under the exact value.
void check_fits(const QString &path, int w, int h, long long box_w, long long box_h)
{
    // A QVERIFY2 that fails in here leaves only this helper: the failure is recorded, but the
    // calling test goes on with its next image. That is why the message carries the path and all
    // the sizes.
    const PixelSample out = image_info(path);
    const double scale = std::min({1.0, double(box_w) / w, double(box_h) / h});
    const QString where = QStringLiteral("%1: %2x%3 from %4x%5 into %6x%7")
                              .arg(path).arg(out.width).arg(out.height).arg(w).arg(h).arg(box_w).arg(box_h);
    QVERIFY2(out.width <= box_w && out.height <= box_h, qPrintable(where));
    // The side that does not hit the box may be rounded either way, so less than one pixel of
    // difference is accepted. For 50x40 with divisor 1.0001 the box is 49x39, the scale is
    // min(0.98, 0.975) = 0.975 and the exact size 48.75x39, so a width of 48 or 49 passes.
    QVERIFY2(std::abs(out.width - w * scale) < 1 && std::abs(out.height - h * scale) < 1, qPrintable(where));
    if (scale < 1)
        QVERIFY2(out.width == box_w || out.height == box_h, qPrintable(where));
    else
        QVERIFY2(out.width == w && out.height == h, qPrintable(where));
}

QString divisor_text(double divisor)
{
    QString text = QString::number(divisor, 'g', QLocale::FloatingPointShortest);
    return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
}

}  // namespace

// Has no fields, so nothing passes from one test to the next and each can be run alone. Within a
// test that runs the job several times, later runs do find the output folder as the earlier ones
// left it.
class ZipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected divisor is the square root of the size in MiB, rounded to four decimals: 4 MiB
    // gives 2.0, so halving both sides quarters the pixels. The two rows around 1.0001 mark the
    // rounding edge: 1048680 bytes give about 1.0000496, which rounds down to 1.0, and one byte
    // more gives about 1.00005007, which rounds up to 1.0001.
    void scale_divisor_data()
    {
        QTest::addColumn<qlonglong>("bytes");
        QTest::addColumn<double>("divisor");
        QTest::newRow("empty file") << 0LL << 0.0;
        QTest::newRow("1 MiB") << 1048576LL << 1.0;
        QTest::newRow("just under 1.0001") << 1048680LL << 1.0;
        QTest::newRow("first byte count above 1") << 1048681LL << 1.0001;
        QTest::newRow("2 MiB") << 2097152LL << 1.4142;
        QTest::newRow("4 MiB") << 4194304LL << 2.0;
        QTest::newRow("9 MiB") << 9437184LL << 3.0;
        // Exact binary halves at the fifth decimal go to the even digit.
        QTest::newRow("1/32 down to even") << 1024LL << 0.0312;
        // 9216 bytes are 9/1024 MiB, whose root 3/32 is exactly 0.09375. A double holds that value
        // exactly, so it is a true tie, and 0.0937 ends in an odd digit while 0.0938 ends in an
        // even one. Rounding ties upwards would pass this row but fail the three "down to even"
        // rows.
        QTest::newRow("3/32 up to even") << 9216LL << 0.0938;
        QTest::newRow("21/32 down to even") << 451584LL << 0.6562;
        QTest::newRow("49/32 down to even") << 2458624LL << 1.5312;
        QTest::newRow("large file") << 1000000000000LL << 976.5625;
    }
    void scale_divisor()
    {
        QFETCH(qlonglong, bytes);
        QFETCH(double, divisor);
        const double got = zip_scale_divisor(bytes);
        // Compared as text with 17 significant digits, which tells any two different doubles
        // apart. QCOMPARE on the doubles themselves allows a small relative error and would let a
        // value through that is off in its last bits.
        QCOMPARE(QString::number(got, 'g', 17), QString::number(divisor, 'g', 17));
    }

    // The first image in page order sets the divisor; another entry never
    // does, whatever its size (then page_1.png is grown to 4 MiB and sets it).
    // The images after the first are page_1.png 60x80, page_2.png 40x30, page_3.png 7x5.
    void normal_mode_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<qlonglong>("bytes");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("divisor");
        QTest::newRow("exactly 1 MiB keeps sizes") << "page_0.png" << 1048576LL << "1.0" << 1.0;
        QTest::newRow("1,048,681 bytes") << "page_0.png" << 1048681LL << "1.0001" << 1.0001;
        QTest::newRow("4 MiB halves every image") << "page_0.png" << 4194304LL << "2.0" << 2.0;
        // In the rows whose first entry is not an image, page_1.png has 4 MiB, so 2.0 is expected.
        // Taking the entry's own size would show at once: the empty text file would give 0.0 and
        // the 9 MiB desktop.ini 3.0.
        QTest::newRow("an empty text file first sets nothing") << "page_0.txt" << 0LL << "2.0" << 2.0;
        QTest::newRow("upper-case PNG is an image and sets it") << "page_0.PNG" << 9437184LL << "3.0" << 3.0;
        QTest::newRow("desktop.ini sets nothing") << "desktop.ini" << 9437184LL << "2.0" << 2.0;
    }
    void normal_mode()
    {
        QFETCH(QString, first);
        QFETCH(qlonglong, bytes);
        QFETCH(QString, line);
        QFETCH(double, divisor);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        struct Input { QString name; int w, h; };
        QList<Input> inputs = {{"page_1.png", 60, 80}, {"page_2.png", 40, 30}, {"page_3.png", 7, 5}};
        for (const Input &input : inputs)
            make_image(dir + "/" + input.name, input.w, input.h);
        // Both branches leave exactly one file that should set the divisor. An image goes to the
        // front of inputs, since it sorts before page_1.png and becomes output 0; any other file
        // stays out of inputs, so page_1.png becomes output 0 there. The padding changes the file
        // size only, and the sizes in pixels checked below still hold.
        if (is_image_name(first)) {
            make_image(dir + "/" + first, 50, 40);
            pad_png(dir + "/" + first, bytes);
            inputs.prepend({first, 50, 40});
        } else {
            write_bytes(dir + "/" + first, QByteArray(int(bytes), 'x'));
            pad_png(dir + "/page_1.png", 4194304);
        }

        const ZipRun run = run_zip(dir, QStringLiteral("普通"), QStringLiteral("jpg"), 80);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        // The divisor is the only line the job prints in this mode when the names can be put in
        // page order; unordered_listing covers the case where they cannot.
        QCOMPARE(run.out, QStringList{line});
        QCOMPARE(run.reports, reports_for(inputs.size()));
        const QString out = work.file(QStringLiteral("普通图(压缩后)"));
        QCOMPARE(entries(out).size(), inputs.size());
        for (int i = 0; i < inputs.size(); ++i) {
            const Input &input = inputs[i];
            // The box is cut down to whole pixels, not rounded. For the 7x5 image, divisor 3.0
            // gives 2.33 and 1.67 and so a box of 2x1; the height then decides the scale, 1/5.
            const long long box_w = divisor > 0 ? (long long)(input.w / divisor) : input.w;
            const long long box_h = divisor > 0 ? (long long)(input.h / divisor) : input.h;
            check_fits(output_file_name(out, i, "jpg"), input.w, input.h, box_w, box_h);
        }
        // check_fits tolerates a pixel on one side, so the exact halves are checked on their own.
        // Counting from the end of inputs finds page_1.png (60x80 to 30x40) and page_2.png (40 to
        // 20 wide) whether or not a first image was put in front.
        if (divisor == 2.0) {  // each side exactly halved, the small images too
            QCOMPARE(image_info(output_file_name(out, inputs.size() - 3, "jpg")).width, 30);
            QCOMPARE(image_info(output_file_name(out, inputs.size() - 3, "jpg")).height, 40);
            QCOMPARE(image_info(output_file_name(out, inputs.size() - 2, "jpg")).width, 20);
        }
    }

    // The width modes limit the width alone and the height follows: 1191x1684 at 720 gives 720 *
    // 1684 / 1191 = 1018.04, so 1018. Images no wider than the limit keep their size, even when
    // they are taller than it, as with 600x800 at 720.
    void width_modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("out_w");
        QTest::addColumn<int>("out_h");
        QTest::newRow("720p keeps a narrow image") << "720p" << "jpg" << 600 << 800 << "720P图(压缩后)" << 600 << 800;
        QTest::newRow("1080p keeps a narrow image") << "1080p" << "jpg" << 600 << 800 << "1080P图(压缩后)" << 600 << 800;
        QTest::newRow("720p of 3000x1000") << "720p" << "jpg" << 3000 << 1000 << "720P图(压缩后)" << 720 << 240;
        QTest::newRow("1080p of 3000x1000") << "1080p" << "png" << 3000 << 1000 << "1080P图(压缩后)" << 1080 << 360;
        QTest::newRow("720p A4 page to png") << "720p" << "png" << 1191 << 1684 << "720P图(压缩后)" << 720 << 1018;
        QTest::newRow("720p exact width") << "720p" << "jpg" << 720 << 100 << "720P图(压缩后)" << 720 << 100;
    }
    void width_modes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, type);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, folder);
        QFETCH(int, out_w);
        QFETCH(int, out_h);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        make_image(dir + "/page_0.png", w, h);
        // A second, small image in the same run shows that the limit is applied to each image by
        // itself and that the scale of the wide first page is not carried over.
        make_image(dir + "/page_1.png", 30, 40);
        const ZipRun run = run_zip(dir, mode, type, 90);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString out = work.file(folder);
        QCOMPARE(entries(out), QStringList({"page_0." + type, "page_1." + type}));
        const PixelSample big = image_info(out + "/page_0." + type);
        QCOMPARE(big.width, out_w);
        QCOMPARE(big.height, out_h);
        const PixelSample small = image_info(out + "/page_1." + type);
        QCOMPARE(small.width, 30);
        QCOMPARE(small.height, 40);
        // The file content must match the extension.
        QCOMPARE(read_bytes(out + "/page_0." + type).mid(1, 3) == "PNG", type == QLatin1String("png"));
        if (type == QLatin1String("png"))
            QCOMPARE(output_png_problems(out), QString());
    }

    // Output numbers count images only, in page order, whatever the input names.
    void numbering_and_reports()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("scans"));
        QDir().mkpath(dir);
        // Each picture has its own side and grey, so size and colour both tell which input ended
        // up under which output number. Sorted by page number the inputs are 0, 2 and 5, and they
        // become outputs 0, 1 and 2; page_3.txt leaves no gap.
        make_image(dir + "/page_5.png", 50, 50, 3, 200);
        make_image(dir + "/page_0.png", 30, 30, 3, 40);
        make_image(dir + "/page_2.jpg", 40, 40, 3, 120);
        write_bytes(dir + "/page_3.txt", "notes");
        const ZipRun run = run_zip(dir, QStringLiteral("普通"), QStringLiteral("jpg"), 95, 2);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QCOMPARE(run.reports, reports_for(3));
        const QString out = work.file(QStringLiteral("普通图(压缩后)"));
        QCOMPARE(entries(out), QStringList({"page_0.jpg", "page_1.jpg", "page_2.jpg"}));
        const int sides[] = {30, 40, 50};
        const int greys[] = {40, 120, 200};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(image_info(output_file_name(out, i, "jpg")).width, sides[i]);
            // JPEG is lossy, so the grey may be off by a few steps; the inputs lie 80 apart and
            // cannot be mistaken for one another.
            QVERIFY(std::abs(pixel_at(output_file_name(out, i, "jpg"), 5, 5)[0] - greys[i]) <= 3);
        }
    }

    // Earlier results go before the job writes; the user's files stay.
    void earlier_results_removed_first()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 2);
        const QString out = work.file(QStringLiteral("720P图(压缩后)"));
        QDir().mkpath(out);
        // page_7.jpg has no successor among two pages, so its absence shows that old results are
        // deleted and not just overwritten. notes.txt and .hidden do not have the name of a result
        // and must survive.
        for (const char *stale : {"page_0.jpg", "page_7.jpg", "notes.txt", ".hidden"})
            write_bytes(out + "/" + stale, "old");
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 90);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QCOMPARE(entries(out), QStringList({".hidden", "notes.txt", "page_0.jpg", "page_1.jpg"}));
        QCOMPARE(image_info(out + "/page_0.jpg").width, 60);
    }

    // An image name without a page number: the names go by name, digit runs
    // as numbers, and the first of them sets the divisor.
    void unordered_listing()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        // The three sizes would give divisors 3.0, 2.0 and 1.0, so the printed divisor tells which
        // file was taken as the first. Thumbs.db, at 9 MiB, would give 3.0 if it counted.
        const QList<std::tuple<QString, long long, int>> files = {
            {"page_10.png", 9437184, 220}, {"page_2.png", 4194304, 140}, {"cover.png", 1048576, 60}};
        for (const auto &[name, bytes, value] : files) {
            make_image(dir + "/" + name, 60, 60, 3, value);
            pad_png(dir + "/" + name, bytes);
        }
        write_bytes(dir + "/Thumbs.db", QByteArray(9437184, 'x'));
        const ZipRun run = run_zip(dir, QStringLiteral("普通"), QStringLiteral("jpg"), 95);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QStringList &lines = run.out;
        // The job prints three lines here: that the ordering failed, one that names cover.png, and
        // the divisor. With plain text sorting page_10.png would come before page_2.png, and the
        // greys below would read 60, 220, 140.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("排序失败"));
        QVERIFY(lines[1].contains("cover.png"));
        QCOMPARE(lines[2], divisor_text(1.0));
        const QString out = work.file(QStringLiteral("普通图(压缩后)"));
        QCOMPARE(entries(out), QStringList({"page_0.jpg", "page_1.jpg", "page_2.jpg"}));
        const int greys[] = {60, 140, 220};  // cover.png, page_2.png, page_10.png
        for (int i = 0; i < 3; ++i) {
            const QString path = output_file_name(out, i, "jpg");
            QCOMPARE(image_info(path).width, 60);
            QVERIFY2(std::abs(pixel_at(path, 2, 2)[0] - greys[i]) <= 3, qPrintable(path));
        }
    }

    // A broken image is skipped and named; the others are written and every
    // image is still reported.
    void broken_images_reported()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 5, 300, 300);
        write_bytes(dir + "/page_1.png", "this is not a picture");
        const QByteArray whole = read_bytes(dir + "/page_3.png");
        // Half a PNG still has its header, so its size can be read and the damage lies further on
        // in the pixel data. page_1.png, by contrast, is not recognisable as an image at all.
        write_bytes(dir + "/page_3.png", whole.left(whole.size() / 2));
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 90, 2);
        QCOMPARE(run.reports, reports_for(5));
        QVERIFY(run.failure.contains("page_1.png"));
        QVERIFY(run.failure.contains("page_3.png"));
        QVERIFY(!run.failure.contains("page_0.png"));
        const QString out = work.file(QStringLiteral("720P图(压缩后)"));
        // Skipped images leave gaps: page_2.png still becomes page_2.jpg, so the numbers keep
        // matching the page order of the input.
        QCOMPARE(entries(out), QStringList({"page_0.jpg", "page_2.jpg", "page_4.jpg"}));
        QCOMPARE(image_info(out + "/page_4.jpg").width, 300);
    }

    // An output that cannot be written ends the job, naming the output file
    // as the user knows it and the reason in words; no temporary file stays.
    void output_file_cannot_be_written_data()
    {
        QTest::addColumn<QString>("in_the_way");
        QTest::newRow("final name") << "page_1.jpg";
    }
    void output_file_cannot_be_written()
    {
        QFETCH(QString, in_the_way);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 3);
        const QString out = work.file(QStringLiteral("720P图(压缩后)"));
        QVERIFY(QDir().mkpath(out + "/" + in_the_way));  // the reset leaves folders alone
        // One thread makes the outcome certain: page 0 is written and reported, page 1 meets the
        // folder and ends the job, and page 2 is never reported. With more threads, other pages
        // could finish before the failure is noticed.
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 90, 1);
        QVERIFY2(run.failure.contains(out + "/page_1.jpg"), qPrintable(run.failure));
        QVERIFY2(run.failure.contains(QStringLiteral("这是一个文件夹")), qPrintable(run.failure));
        QVERIFY2(!run.failure.contains(".part"), qPrintable(run.failure));
        QCOMPARE(run.reports, (QList<QPair<int, int>> {{0, 3}}));
        QStringList left = entries(out);
        left.removeAll(in_the_way);
        QVERIFY2(!left.join(' ').contains(".part"), qPrintable(left.join(' ')));
        QVERIFY(left.contains("page_0.jpg"));
    }

    void alpha_flattened_onto_white_data()
    {
        QTest::addColumn<int>("bands");
        QTest::newRow("grey and alpha") << 2;
        QTest::newRow("RGBA") << 4;
    }
    void alpha_flattened_onto_white()
    {
        QFETCH(int, bands);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 1, 40, 40, bands);
        // Overwrites the page just made. Dropping the alpha band without blending would leave
        // black here, so values near 255 show that white was put underneath; the margin down to
        // 250 allows for JPEG loss. Flattening also removes one band, from 2 to 1 or from 4 to 3.
        make_image(dir + "/page_0.png", 40, 40, bands, 0);  // black and fully transparent
        const ZipRun run = run_zip(dir, QStringLiteral("普通"), QStringLiteral("jpg"), 90);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString path = work.file(QStringLiteral("普通图(压缩后)/page_0.jpg"));
        const PixelSample info = image_info(path);
        QCOMPARE(info.bands, bands - 1);
        for (double value : pixel_at(path, 20, 20))
            QVERIFY(value >= 250);
    }

    // Out-of-range qualities are clamped to 1..100, never refused.
    void quality_clamped()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 2, 64, 64);
        const QString out = work.file(QStringLiteral("普通图(压缩后)/page_1.jpg"));
        QHash<long long, QByteArray> encoded;
        for (long long quality : {0LL, 1LL, 100LL, 500LL, -7LL}) {
            const ZipRun run = run_zip(dir, QStringLiteral("普通"), QStringLiteral("jpg"), quality);
            QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
            QCOMPARE(run.reports.size(), 2);
            // Every quality writes to the same path, so the bytes have to be read before the next
            // run replaces them.
            encoded[quality] = read_bytes(out);
            QVERIFY(!encoded[quality].isEmpty());
        }
        QCOMPARE(encoded[0], encoded[1]);
        QCOMPARE(encoded[-7], encoded[1]);
        QCOMPARE(encoded[500], encoded[100]);
        // Without this check the comparisons above would also pass if the quality were ignored
        // altogether.
        QVERIFY(encoded[1] != encoded[100]);
    }

    void refuses_own_output_folder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("folder");
        QTest::newRow("normal") << "普通" << "普通图(压缩后)";
        QTest::newRow("720p") << "720p" << "720P图(压缩后)";
    }
    void refuses_own_output_folder()
    {
        QFETCH(QString, mode);
        QFETCH(QString, folder);
        TempWorkDir work;
        // The input folder carries the very name the mode would write to, so clearing earlier
        // results or writing new ones could destroy the user's only copies. The job has to refuse
        // before it touches or reports anything, which the listing and the unchanged bytes of
        // page_2.png confirm.
        const QString dir = work.file(folder);
        make_pages(dir, 3);
        const QByteArray before = read_bytes(dir + "/page_2.png");
        const ZipRun run = run_zip(dir, mode, QStringLiteral("jpg"), 90);
        QVERIFY(!run.failure.isEmpty());
        QVERIFY(run.failure.contains(dir));
        QVERIFY(run.reports.isEmpty());
        QCOMPARE(entries(dir), QStringList({"page_0.png", "page_1.png", "page_2.png"}));
        QCOMPARE(read_bytes(dir + "/page_2.png"), before);
    }

    void nothing_to_do_fails()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        write_bytes(dir + "/notes.txt", "no pictures here");
        // An earlier result stays: the job found nothing to replace it with.
        const QString out = work.file(QStringLiteral("720P图(压缩后)"));
        QDir().mkpath(out);
        write_bytes(out + "/page_0.jpg", "earlier");
        ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 90);
        QVERIFY(!run.failure.isEmpty());
        QVERIFY(run.reports.isEmpty());
        QCOMPARE(entries(out), QStringList {"page_0.jpg"});

        // A folder that does not exist has to fail by name too, and not pass as a folder without
        // pictures to report on.
        run = run_zip(work.file(QStringLiteral("missing")), QStringLiteral("720p"), QStringLiteral("jpg"), 90);
        QVERIFY(run.failure.contains(QStringLiteral("missing")));
        QVERIFY(run.reports.isEmpty());
    }

    void two_threads_match_one()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 7, 900, 1200);
        make_image(dir + "/page_7.jpg", 1500, 700, 3, 77);
        QHash<QString, QByteArray> first;
        // The second run writes to the same folder, so the single-threaded results are kept in
        // memory. A name that only the second run produced would be looked up as empty bytes and
        // fail the comparison.
        for (int threads : {1, 2}) {
            const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 85, threads);
            QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
            QCOMPARE(run.reports, reports_for(8));
            const QString out = work.file(QStringLiteral("720P图(压缩后)"));
            QCOMPARE(entries(out).size(), 8);
            for (const QString &name : entries(out)) {
                if (threads == 1)
                    first[name] = read_bytes(out + "/" + name);
                else
                    QVERIFY2(read_bytes(out + "/" + name) == first[name], qPrintable(name));
            }
        }
    }

    // Only lossless changes to the JPEG files: they decode to exactly what
    // libvips' own encoder gives for the same shrunk image at the same
    // quality and chroma subsampling, and take no more bytes.
    void jpegs_decode_like_libvips_encoder_data()
    {
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QSize>("size");
        QTest::newRow("RGB A4 page at 144 dpi") << 3 << false << QSize(1191, 1684);
        QTest::newRow("grey, narrower than the box") << 1 << false << QSize(500, 300);
        QTest::newRow("RGBA, flattened") << 4 << false << QSize(900, 700);
        QTest::newRow("16-bit RGB") << 3 << true << QSize(1000, 800);
    }
    void jpegs_decode_like_libvips_encoder()
    {
        QFETCH(int, bands);
        QFETCH(bool, deep);
        QFETCH(QSize, size);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        const QString page = dir + "/page_0.png";
        // Busy pixels, so that every block and coefficient is put to work.
        const vips::VImage xy = vips::VImage::xyz(size.width(), size.height());
        std::vector<vips::VImage> planes;
        // Every band gets its own slopes and a product term, wrapped by the modulo to below 256,
        // so the bands differ and hard edges appear. Multiplying by 257 then stretches this to the
        // full 16-bit range, as 255 * 257 = 65535.
        for (int b = 0; b < bands; ++b)
            planes.push_back((xy[0] * (3 + b) + xy[1] * (7 + 2 * b) + (xy[0] * xy[1]) / (50 + b)) % 256);
        vips::VImage image = vips::VImage::bandjoin(planes);
        image = deep ? (image * 257).cast(VIPS_FORMAT_USHORT) : image.cast(VIPS_FORMAT_UCHAR);
        const VipsInterpretation kind = bands < 3 ? (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                                  : (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
        // Bands that come out of arithmetic do not say which colours they stand for, so the
        // interpretation is set before saving; grey with or without alpha and RGB with or without
        // alpha each need the matching one.
        image.copy(vips::VImage::option()->set("interpretation", kind)).pngsave(QFile::encodeName(page).constData());

        const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("jpg"), 92);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString ours = work.file(QStringLiteral("720P图(压缩后)/page_0.jpg"));

        vips::VImage expected = vips::VImage::pngload(QFile::encodeName(page).constData());
        // Same box as the 720p mode: for 1191x1684 it is 720x1018. For 500x300 it is 720x432,
        // larger than the image, and VIPS_SIZE_DOWN then keeps the image as it is.
        const int box_height = int(double(720LL * size.height()) / size.width());
        expected = expected.thumbnail_image(720, vips::VImage::option()
                                                     ->set("height", box_height)
                                                     ->set("size", VIPS_SIZE_DOWN)
                                                     ->set("no_rotate", true));
        if (expected.has_alpha())
            expected = expected.flatten(vips::VImage::option()->set("background", 255.0)->set("max_alpha", 255.0));
        void *buffer = nullptr;
        size_t length = 0;
        expected.write_to_buffer(".jpg", &buffer, &length, vips::VImage::option()->set("Q", 92));
        // The QByteArray takes its own copy, so the buffer that libvips allocated can be freed
        // right after. The image b below reads from this array without copying it, so the array
        // has to outlive b.
        const QByteArray theirs(static_cast<const char *>(buffer), int(length));
        g_free(buffer);

        const vips::VImage a = vips::VImage::new_from_file(QFile::encodeName(ours).constData());
        const vips::VImage b = vips::VImage::new_from_buffer(theirs.constData(), size_t(theirs.size()), "");
        QCOMPARE(QSize(a.width(), a.height()), QSize(b.width(), b.height()));
        QCOMPARE(a.bands(), b.bands());
        // The largest absolute difference over all pixels and bands; zero means that both files
        // decode to the same picture, though their bytes may differ.
        QCOMPARE((a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().max(), 0.0);
        QVERIFY2(read_bytes(ours).size() <= theirs.size(),
                 qPrintable(QStringLiteral("%1 > %2 bytes").arg(read_bytes(ours).size()).arg(theirs.size())));
    }

    // Asked to stop, the job ends between images and leaves only whole files.
    void stops_between_images()
    {
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        make_pages(dir, 30, 400, 500);
        CompressSettings settings;
        settings.width_model = QStringLiteral("720p");
        settings.picture_type = QStringLiteral("png");
        settings.zip_num = 90;
        settings.png_dir = dir;
        settings.threads = 2;
        ZipPng job(settings);
        int reports = 0;
        // The direct connection runs the lambda in the thread that emits the signal, so the
        // request is in place before the job goes on. A queued call would wait for this thread's
        // event loop, which is blocked in wait() below, and the job would run to its end.
        QObject::connect(&job, &Worker::trigger, &job, [&](int, int) {
            ++reports;
            job.requestInterruption();
        }, Qt::DirectConnection);
        job.start();
        QVERIFY(job.wait(60000));
        QCOMPARE(reports, 1);
        const QString out = work.file(QStringLiteral("720P图(压缩后)"));
        const QStringList written = entries(out);
        // The exact number is left open, because the second thread may have written an image that
        // was never reported. What counts is that the job ended early and that each file left can
        // be read at its full width, which stays 400 as it is under 720.
        QVERIFY(written.size() < 30);
        for (const QString &name : written) {
            QVERIFY2(name.startsWith("page_") && name.endsWith(".png"), qPrintable(name));
            QCOMPARE(image_info(out + "/" + name).width, 400);
        }
    }
};

QTEST_MAIN(ZipTest)
#include "test_zip.moc"
