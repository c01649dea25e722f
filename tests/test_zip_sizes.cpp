// What compression promises about sizes: 720p and 1080p exactly that wide,
// 普通 within 1 MiB, never a larger file than the input, and the size limits
// of JPEG and the decoders met with their real reason; through the job and
// through the command line.
#include "cli_support.h"
#include "output_names.h"
#include "png_format.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <cmath>
#include <vips/vips8>

namespace {

// An RGB image of Gaussian noise around mid-grey: a photo's worst case for
// any encoder. Options in brackets after the path go to the saver ("[Q=60]").
void make_noise(const QString &path_and_options, int width, int height, double sigma = 40)
{
    vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", sigma)->set("seed", 7));
    noise = vips::VImage::bandjoin({noise, noise.flip(VIPS_DIRECTION_HORIZONTAL), noise.flip(VIPS_DIRECTION_VERTICAL)});
    noise = noise.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    noise.write_to_file(QFile::encodeName(path_and_options).constData());
}

}  // namespace

class ZipSizesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 720p and 1080p give exactly that width, the height in proportion rounded
    // to the nearest pixel; the first three came out 1071, 1078 and 717 wide
    // when the box's height was truncated first.
    void width_is_exact_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("1080p, 7777 wide") << "1080p" << "page_0.png" << 3 << QSize(7777, 138) << QSize(1080, 19);
        QTest::newRow("1080p, 2013 wide") << "1080p" << "page_0.png" << 3 << QSize(2013, 99) << QSize(1080, 53);
        QTest::newRow("720p, 1081 wide") << "720p" << "page_0.png" << 3 << QSize(1081, 101) << QSize(720, 67);
        QTest::newRow("1080p, grey 2013 wide") << "1080p" << "page_0.png" << 1 << QSize(2013, 999) << QSize(1080, 536);
        QTest::newRow("720p, JPEG read at a quarter") << "720p" << "page_0.jpg" << 3 << QSize(7777, 864) << QSize(720, 80);
        QTest::newRow("720p, old rounding agreed") << "720p" << "page_0.png" << 3 << QSize(1191, 1684) << QSize(720, 1018);
        QTest::newRow("720p, narrower kept") << "720p" << "page_0.png" << 3 << QSize(719, 5000) << QSize(719, 5000);
    }
    void width_is_exact()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(int, bands);
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        make_image(dir + "/" + name, in.width(), in.height(), bands, 90);
        for (const QString type : {"jpg", "png"}) {
            const ZipRun run = run_zip(dir, mode, type, 90);
            QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
            const PixelSample got = image_info(work.file(zip_output_folder_name(mode) + "/page_0." + type));
            QCOMPARE(QSize(got.width, got.height), out);
            if (type == QLatin1String("png"))
                QCOMPARE(output_png_problems(work.file(zip_output_folder_name(mode))), QString());
        }
    }

    // A shrunk image keeps its physical size: its source's resolution scaled
    // by the shrink. An image that says none gets none, not libvips' stand-in
    // that readers show as 25.4 dpi; a JPEG, which cannot say none, the 72 dpi
    // EXIF designates for an unknown resolution.
    void shrunk_image_keeps_its_physical_size_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dpi");  // 0: the file says none
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("out_dpi");  // 0: no pHYs in the output
        QTest::newRow("144-dpi page to png") << "page_0.png" << 144 << "png" << 87;
        QTest::newRow("144-dpi page to jpg") << "page_0.png" << 144 << "jpg" << 87;
        QTest::newRow("144-dpi JPEG to jpg") << "page_0.jpg" << 144 << "jpg" << 87;
        QTest::newRow("no resolution to png") << "page_0.png" << 0 << "png" << 0;
        QTest::newRow("no resolution to jpg: EXIF's 72") << "page_0.png" << 0 << "jpg" << 72;
        QTest::newRow("narrower, kept at 144") << "page_1.png" << 144 << "png" << 144;
    }
    void shrunk_image_keeps_its_physical_size()
    {
        QFETCH(QString, name);
        QFETCH(int, dpi);
        QFETCH(QString, type);
        QFETCH(int, out_dpi);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        const int width = name == QLatin1String("page_1.png") ? 600 : 1191;
        const double per_mm = dpi ? dpi / 25.4 : 1.0;
        const vips::VImage image = (vips::VImage::black(width, 300, vips::VImage::option()->set("bands", 3)) + 90)
                                       .cast(VIPS_FORMAT_UCHAR)
                                       .copy(vips::VImage::option()->set("xres", per_mm)->set("yres", per_mm));
        image.write_to_file(QFile::encodeName(dir + "/" + name).constData());
        if (!dpi) {  // libvips always writes one
            QByteArray bytes = read_bytes(dir + "/" + name);
            bytes.truncate(int(drop_png_chunks(reinterpret_cast<unsigned char *>(bytes.data()), size_t(bytes.size()), "pHYs")));
            write_bytes(dir + "/" + name, bytes);
        }
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), type, 90);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString out = work.file(zip_output_folder_name(QStringLiteral("720p")) + "/page_0." + type);
        const vips::VImage written = vips::VImage::new_from_file(QFile::encodeName(out).constData());
        QCOMPARE(written.width(), std::min(width, 720));
        if (out_dpi)
            QCOMPARE(qRound(written.xres() * 25.4), out_dpi);
        else
            QVERIFY(!read_bytes(out).contains("pHYs"));
    }

    // 普通 keeps every output within 1 MiB, whatever the first image: a tiny
    // first page, then a noisy photo that the divisor leaves as it is.
    void normal_mode_within_1_mib_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("same_size");  // lower JPEG quality alone is enough
        QTest::newRow("PNG photo to jpg") << "page_1.png" << "jpg" << true;
        QTest::newRow("JPEG photo to jpg, its own bytes over 1 MiB") << "page_1.jpg[Q=98]" << "jpg" << true;
        QTest::newRow("PNG photo to png, only the size can go") << "page_1.png" << "png" << false;
    }
    void normal_mode_within_1_mib()
    {
        QFETCH(QString, photo);
        QFETCH(QString, type);
        QFETCH(bool, same_size);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        make_image(dir + "/page_0.png", 40, 30, 3, 200);
        make_noise(dir + "/" + photo, 1400, 1000);
        const QString photo_file = dir + "/" + photo.section('[', 0, 0);
        QVERIFY(QFileInfo(photo_file).size() > 1048576);
        const ZipRun run = run_zip(dir, QStringLiteral("普通"), type, 92, 2);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString out = work.file(QStringLiteral("普通图(压缩后)"));
        QCOMPARE(entries(out), QStringList({"page_0." + type, "page_1." + type}));
        for (const QString &name : entries(out))
            QVERIFY2(QFileInfo(out + "/" + name).size() <= 1048576, qPrintable(name));
        const PixelSample small = image_info(out + "/page_0." + type);
        QCOMPARE(QSize(small.width, small.height), QSize(40, 30));
        const PixelSample big = image_info(out + "/page_1." + type);
        QVERIFY(std::abs(big.width * 1000 - big.height * 1400) <= 1400);  // the proportion, to a pixel
        QCOMPARE(big.width == 1400, same_size);
        QVERIFY(run.out.contains(QStringLiteral("有 1 张图片按比例缩小后仍超过1M，已再降低画质或缩小尺寸")));
    }

    // Compression never makes a file larger: where the output would have the
    // input's format and size and more bytes, the input's bytes are written.
    // A photo turned by EXIF is the exception: it is always written upright,
    // marked orientation 1, since its own bytes would show it turned in
    // viewers that ignore EXIF.
    void larger_encoding_keeps_input_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("orientation");  // the EXIF tag of a JPEG input
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("kept");
        QTest::newRow("JPEG at quality 60") << "page_0.jpg[Q=60]" << 1 << "jpg" << true;
        QTest::newRow("JPEG at quality 60, turned by EXIF") << "page_0.jpg[Q=60]" << 6 << "jpg" << false;
        QTest::newRow("PNG with a palette") << "page_0.png[palette]" << 1 << "png" << true;
        QTest::newRow("JPEG at quality 100 gets smaller") << "page_0.jpg[Q=100]" << 1 << "jpg" << false;
        QTest::newRow("the same, turned by EXIF") << "page_0.jpg[Q=100]" << 6 << "jpg" << false;
        QTest::newRow("PNG to jpg is another format") << "page_0.png[palette]" << 1 << "jpg" << false;
    }
    void larger_encoding_keeps_input()
    {
        QFETCH(QString, input);
        QFETCH(int, orientation);
        QFETCH(QString, type);
        QFETCH(bool, kept);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        const QString path = dir + "/" + input.section('[', 0, 0);
        make_noise(work.file("noise.png"), 500, 400, 12);
        vips::VImage noise = vips::VImage::new_from_file(QFile::encodeName(work.file("noise.png")).constData()).copy_memory();
        if (orientation != 1)
            noise.set("orientation", orientation);
        noise.write_to_file(QFile::encodeName(dir + "/" + input).constData());
        const QByteArray before = read_bytes(path);
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), type, 92);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString out = work.file(QStringLiteral("720P图(压缩后)/page_0.") + type);
        QCOMPARE(read_bytes(out) == before, kept);
        if (type == path.section('.', -1) && orientation == 1)
            QVERIFY(read_bytes(out).size() <= before.size());
        const vips::VImage written = vips::VImage::new_from_file(QFile::encodeName(out).constData());
        QCOMPARE(QSize(written.width(), written.height()), orientation == 6 ? QSize(400, 500) : QSize(500, 400));
        QCOMPARE(run.out.contains(QStringLiteral("有 1 张图片重新编码反而更大，已照原样复制原图")), kept);
        QVERIFY(written.get_typeof("orientation") == 0 || written.get_int("orientation") == 1);
    }

    // An output JPEG cannot hold (libjpeg takes at most 65,500 pixels a side)
    // is refused from the headers, before the earlier results are touched,
    // with the real reason, the file and the modes that would do.
    void jpeg_limit_refused_first_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("tall");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("remedy");
        QTest::newRow("720p, narrow") << "720p" << QSize(100, 70000) << "100×70000" << "请选png格式后再压缩";
        QTest::newRow("普通, 720p would do") << "普通" << QSize(1000, 70000) << "1000×70000"
                                            << "请选png格式，或换用720p宽度模式后再压缩";
        QTest::newRow("1080p, 720p would do") << "1080p" << QSize(1200, 80000) << "1080×72000"
                                              << "请选png格式，或换用720p宽度模式后再压缩";
    }
    void jpeg_limit_refused_first()
    {
        QFETCH(QString, mode);
        QFETCH(QSize, tall);
        QFETCH(QString, size);
        QFETCH(QString, remedy);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        make_image(dir + "/page_0.png", 40, 30);
        make_image(dir + "/page_1.png", tall.width(), tall.height(), 1, 0);
        const QString out = work.file(zip_output_folder_name(mode));
        QDir().mkpath(out);
        write_bytes(out + "/page_0.jpg", "an earlier result");
        const ZipRun run = run_zip(dir, mode, QStringLiteral("jpg"), 90);
        QVERIFY(run.reports.isEmpty());
        QVERIFY2(run.failure.contains(dir + QStringLiteral("/page_1.png：压缩后是") + size
                                      + QStringLiteral("像素，jpg图片最多65500像素高")),
                 qPrintable(run.failure));
        QVERIFY2(run.failure.endsWith(remedy), qPrintable(run.failure));
        QVERIFY(!run.failure.contains(QStringLiteral("损坏")));
        QCOMPARE(entries(out), QStringList {"page_0.jpg"});
        QCOMPARE(read_bytes(out + "/page_0.jpg"), QByteArray("an earlier result"));
    }

    // An image past what its decoder reads is sound, and is said to be too
    // large, not damaged; the other images are compressed.
    void sound_image_past_decoder_limit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("JPEG over 65,500 rows") << "page_1.jpg" << "是8×65535像素的jpg图片，超过了jpg解码库能读的上限";
        QTest::newRow("PNG over 10,000,000 columns") << "page_1.png" << "是10000001×1像素的png图片，超过了图像库libvips能读的上限";
    }
    void sound_image_past_decoder_limit()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        TempWorkDir work;
        const QString dir = work.file(QStringLiteral("导出图片"));
        QDir().mkpath(dir);
        make_image(dir + "/page_0.png", 40, 30);
        const QString path = dir + "/" + name;
        if (name.endsWith(".jpg")) {
            // 65,500 rows, the most libjpeg writes, then told 65,535 in the frame header.
            make_image(path, 8, 65500, 1, 128);
            QByteArray bytes = read_bytes(path);
            const int frame = bytes.indexOf(QByteArray::fromHex("ffc0"));
            QVERIFY(frame > 0);
            bytes[frame + 5] = char(0xff);
            bytes[frame + 6] = char(0xff);
            write_bytes(path, bytes);
        } else {
            // One grey row a column wider than libvips takes, every byte there.
            QByteArray header;
            append_u32(header, 10000001);
            append_u32(header, 1);
            header.append(QByteArray::fromHex("0800000000"));
            const QByteArray row(10000002, '\0');
            write_bytes(path, QByteArray::fromHex("89504e470d0a1a0a") + png_chunk("IHDR", header)
                                  + png_chunk("IDAT", qCompress(row).mid(4)) + png_chunk("IEND", QByteArray()));
        }
        const ZipRun run = run_zip(dir, QStringLiteral("720p"), QStringLiteral("png"), 90);
        QCOMPARE(run.reports, reports_for(2));
        QVERIFY2(run.failure.contains(path + QStringLiteral("：") + reason), qPrintable(run.failure));
        QVERIFY(!run.failure.contains(QStringLiteral("损坏")));
        QCOMPARE(entries(work.file(QStringLiteral("720P图(压缩后)"))), QStringList {"page_0.png"});
    }

    // --max-size: every output within the limit in any mode, the count of the
    // images that needed a step, and 普通 the same as --max-size 1M.
    void size_budget_data()
    {
        QTest::addColumn<QStringList>("mode");  // MODE TYPE QUALITY
        QTest::addColumn<QString>("size");
        QTest::addColumn<qint64>("most");
        QTest::addColumn<QString>("said");
        QTest::newRow("normal, 500K") << QStringList{"普通", "jpg", "92"} << "500K" << qint64(512000) << "500 KiB";
        QTest::newRow("1080p png, 2M") << QStringList{"1080p", "png", "0"} << "2MB" << qint64(2097152) << "2 MiB";
        QTest::newRow("720p, bytes") << QStringList{"720p", "jpg", "92"} << "100000" << qint64(100000) << "100000 bytes";
    }
    void size_budget()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, size);
        QFETCH(qint64, most);
        QFETCH(QString, said);
        QTemporaryDir root;
        const QString photos = root.filePath(QStringLiteral("photos"));
        make_pages(photos, 1, 40, 30);
        make_noise(photos + QStringLiteral("/page_1.png"), 1400, 1000);
        const ProgramRun result = run(root.path(), QStringList{"compress"} + mode + QStringList{"--max-size", size, "photos"});
        QCOMPARE(result.exit, 0);
        QVERIFY2(result.err.contains(QStringLiteral("(2 files; 1 needed a lower quality or size to fit within %1)").arg(said)),
                 qPrintable(result.err));
        const QString folder = root.filePath(zip_output_folder_name(mode[0] == QStringLiteral("普通") ? QStringLiteral("普通") : mode[0]));
        const QStringList written = entries(folder);
        QCOMPARE(written.size(), 2);
        for (const QString &name : written) {
            const qint64 bytes = QFileInfo(folder + QLatin1Char('/') + name).size();
            QVERIFY2(bytes <= most, qPrintable(name + QStringLiteral(": %1 bytes").arg(bytes)));
        }
        if (mode[1] == QLatin1String("png"))
            QCOMPARE(output_png_problems(folder), QString());
    }

    // 普通 is --max-size 1M: the same files, byte for byte.
    void normal_is_one_mebibyte()
    {
        QTemporaryDir root;
        const QString photos = root.filePath(QStringLiteral("photos"));
        make_pages(photos, 1, 400, 300);
        make_noise(photos + QStringLiteral("/page_1.png"), 1400, 1000);
        QList<QByteArray> outputs;
        for (const QStringList &limit : {QStringList{}, QStringList{"--max-size", "1M"}, QStringList{"--max-size=1048576"}}) {
            const QString out = root.filePath(QStringLiteral("out%1").arg(outputs.size()));
            const ProgramRun result = run(root.path(), QStringList{"compress", "-o", out, "normal", "jpg", "92"} + limit + QStringList{"photos"});
            QCOMPARE(result.exit, 0);
            QByteArray both;
            for (const char *name : {"/photos/普通图(压缩后)/page_0.jpg", "/photos/普通图(压缩后)/page_1.jpg"})
                both += read_bytes(out + QString::fromUtf8(name));
            QVERIFY(!both.isEmpty());
            outputs << both;
        }
        QCOMPARE(outputs[1], outputs[0]);
        QCOMPARE(outputs[2], outputs[0]);
    }

    // A limit that even the smallest image breaks (its colour profile alone is
    // larger) skips that image with the reason; nothing over the limit is written.
    void size_budget_too_small()
    {
        QTemporaryDir root;
        const QString photos = root.filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
        vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3))
            .jpegsave(QFile::encodeName(photos + QStringLiteral("/page_0.jpg")).constData(),
                      vips::VImage::option()->set("profile", "srgb"));
        const ProgramRun result = run(root.path(), {"compress", "720p", "jpg", "92", "--max-size", "1K", "photos"});
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("page_0.jpg: even at its smallest it takes")), qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("over the limit of 1024 bytes each")));
        QCOMPARE(entries(root.filePath(QStringLiteral("720P图(压缩后)"))), QStringList());
    }

    // The compression's promises, as the command line tells them: the exact
    // width, the 1 MiB of 普通 with its count on the done line, and JPEG's
    // size limit refused before the earlier output is touched.
    void compression_promises()
    {
        QTemporaryDir root;
        const QString wide = root.filePath(QStringLiteral("wide"));
        make_pages(wide, 1, 1081, 101);
        ProgramRun result = run(root.path(), {"compress", "720p", "jpg", "90", "wide"});
        QCOMPARE(result.exit, 0);
        const PixelSample exact = image_info(root.filePath(QStringLiteral("720P图(压缩后)/page_0.jpg")));
        QCOMPARE(QSize(exact.width, exact.height), QSize(720, 67));

        const QString photos = root.filePath(QStringLiteral("photos"));
        make_pages(photos, 1, 40, 30);
        vips::VImage noise = vips::VImage::gaussnoise(1400, 1000, vips::VImage::option()->set("sigma", 40.0));
        noise = vips::VImage::bandjoin({noise, noise.flip(VIPS_DIRECTION_HORIZONTAL), noise.flip(VIPS_DIRECTION_VERTICAL)});
        noise.cast(VIPS_FORMAT_UCHAR).pngsave(QFile::encodeName(photos + QStringLiteral("/page_1.png")).constData());
        result = run(root.path(), {"compress", "normal", "jpg", "92", "photos"});
        QCOMPARE(result.exit, 0);
        QVERIFY2(result.err.contains(QStringLiteral("(2 files; 1 needed a lower quality or size to fit within 1 MiB)")),
                 qPrintable(result.err));
        for (const char *name : {"page_0.jpg", "page_1.jpg"})
            QVERIFY(QFileInfo(root.filePath(QStringLiteral("普通图(压缩后)/") + name)).size() <= 1048576);

        const QString tall = root.filePath(QStringLiteral("tall"));
        make_pages(tall, 1, 100, 70000, 1);
        const QString earlier = root.filePath(QStringLiteral("720P图(压缩后)"));
        QDir(earlier).removeRecursively();
        make_pages(earlier, 1);
        const QByteArray kept = read_bytes(earlier + QStringLiteral("/page_0.png"));
        result = run(root.path(), {"compress", "720p", "jpg", "90", "tall"});
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(tall + QStringLiteral("/page_0.png: would be 100×70000 pixels once compressed; a jpg image can be at most 65500 pixels tall")),
                 qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("choose the png format, then compress again")));
        QCOMPARE(entries(earlier), QStringList {"page_0.png"});
        QCOMPARE(read_bytes(earlier + QStringLiteral("/page_0.png")), kept);
    }
};

QTEST_MAIN(ZipSizesTest)
#include "test_zip_sizes.moc"
