#include "folders.h"
#include "png_writer.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <vips/vips8>

namespace {

// Noise-like pixels, so that each strip deflates differently.
vips::VImage noise(int width, int height, int bands, int seed)
{
    const vips::VImage page = (vips::VImage::xyz(width, height) * (7 + seed)).extract_band(0) % 251;
    std::vector<vips::VImage> band_list(size_t(bands), page * 3 % 256);
    band_list[0] = page;
    return vips::VImage::bandjoin(band_list);
}

VipsInterpretation interpretation(int bands, bool sixteen)
{
    if (bands >= 3)
        return sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    return sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
}

vips::VImage read_image(const QString &path)
{
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

}  // namespace

class PngWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // Every sample format the writer takes, in images of several strips,
    // and one it leaves to libvips: the file reads back as the image.
    void file_reads_back_exactly_data()
    {
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("format");
        QTest::newRow("grey 8-bit") << 1 << int(VIPS_FORMAT_UCHAR);
        QTest::newRow("grey+alpha 16-bit") << 2 << int(VIPS_FORMAT_USHORT);
        QTest::newRow("RGB 8-bit") << 3 << int(VIPS_FORMAT_UCHAR);
        QTest::newRow("RGBA 16-bit") << 4 << int(VIPS_FORMAT_USHORT);
        QTest::newRow("RGB float, by libvips") << 3 << int(VIPS_FORMAT_FLOAT);
    }
    void file_reads_back_exactly()
    {
        QFETCH(int, bands);
        QFETCH(int, format);
        TempWorkDir work;
        const bool sixteen = format == VIPS_FORMAT_USHORT;
        vips::VImage image = noise(1200, 4000, bands, bands);
        image = (sixteen ? image * 257 : image).cast(VipsBandFormat(format));
        image = image.copy(vips::VImage::option()->set("interpretation", interpretation(bands, sixteen)));
        const QString path = work.file("image.png");
        const WriteResult result = save_png(image, path);
        QVERIFY2(result.ok, qPrintable(result.detail));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"image.png"});
        const vips::VImage written = read_image(path);
        QCOMPARE(written.bands(), bands);
        QCOMPARE(written.format(), sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        QCOMPARE(written.height(), 4000);
        QCOMPARE((written - image).abs().max(), 0.0);
    }

    // Long images are deflated in strips on several threads: the file must
    // read back as exactly the stacked pages, in every sample format.
    void long_image_in_many_strips_reads_back_exactly_data()
    {
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("sixteen");
        QTest::newRow("RGB 8-bit") << 3 << false;
        QTest::newRow("grey+alpha 16-bit") << 2 << true;
    }

    void long_image_in_many_strips_reads_back_exactly()
    {
        QFETCH(int, bands);
        QFETCH(bool, sixteen);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkdir(dir);
        std::vector<vips::VImage> pages;
        for (int i = 0; i < 6; ++i) {
            vips::VImage page = noise(700, 900, bands, i);
            page = sixteen ? (page * 257).cast(VIPS_FORMAT_USHORT) : page.cast(VIPS_FORMAT_UCHAR);
            page = page.copy(vips::VImage::option()->set("interpretation", interpretation(bands, sixteen)));
            const QString path = dir + QStringLiteral("/page_%1.png").arg(i);
            page.pngsave(QFile::encodeName(path).constData());
            pages.push_back(read_image(path));
        }
        const QString out = sibling_output_folder(dir, kOneClickFolder);
        GenLongPng job(6, dir, out);
        job.run();
        QVERIFY2(!job.has_failed(), qPrintable(job.failure_reason()));
        const vips::VImage written = read_image(out + "/page_0.png");
        const vips::VImage expected = vips::VImage::arrayjoin(pages, vips::VImage::option()->set("across", 1));
        QCOMPARE(expected.bands(), bands);
        QCOMPARE(written.bands(), bands);
        QCOMPARE(written.format(), sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        QCOMPARE(written.height(), 6 * 900);
        QCOMPARE((written - expected).abs().max(), 0.0);
    }
};

QTEST_MAIN(PngWriterTest)
#include "test_png_writer.moc"
