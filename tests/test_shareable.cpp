// Every PNG a job writes can be shared: pngcheck passes it, and libspng with
// its strict settings and libvips failing on any warning decode it to the
// same pixels (png_problems); from inputs that carry what cameras and
// editors put in files (EXIF with an orientation, ICC profiles, text chunks,
// resolutions).
#include "cli_support.h"
#include "output_names.h"
#include "photo_support.h"

#include <QDir>
#include <QtTest>

namespace {

// A PNG of image with text chunks of every kind after its header.
void write_png_with_text(const QString &path, const vips::VImage &image)
{
    void *buffer = nullptr;
    size_t size = 0;
    image.write_to_buffer(".png", &buffer, &size);
    QByteArray png(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    const int after_header = 8 + 12 + 13;
    const QByteArray text = png_chunk("tEXt", QByteArray("Title\0a page", 12));
    const QByteArray ztext = png_chunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(500, 'c')).mid(4));
    const QByteArray itext = png_chunk("iTXt", QByteArray("Description\0\0\0zh\0", 18) + QStringLiteral("描述").toUtf8()
                                                   + QByteArray(1, '\0') + QStringLiteral("一页").toUtf8());
    png.insert(after_header, text + ztext + itext);
    write_bytes(path, png);
}

// A folder of what cameras and editors write: a photo stored sideways with
// EXIF, a profile and 300 dpi; an RGB PNG with a profile, a resolution and
// text; a 16-bit grey PNG with alpha; and a PDF beside it.
void make_inputs(const TempWorkDir &work)
{
    const QString photos = work.file(kPageImageFolder);
    QDir().mkpath(photos);
    write_bytes(photos + "/page_0.jpg", photo::camera_jpeg(photo::upright_picture(1200, 1600), 6, 85, 300));
    const vips::VImage gradient = vips::VImage::xyz(1400, 900).bandjoin(vips::VImage::black(1400, 900) + 90);
    write_png_with_text(photos + "/page_1.png",
                        photo::with_profile_and_density((gradient * 0.15).cast(VIPS_FORMAT_UCHAR)
                                                            .copy(vips::VImage::option()->set(
                                                                "interpretation", VIPS_INTERPRETATION_sRGB)),
                                                        150));
    const vips::VImage grey = (vips::VImage::xyz(700, 500)[0] * 90).cast(VIPS_FORMAT_USHORT);
    write_png_with_text(photos + "/page_2.png",
                        grey.bandjoin((grey * 0 + 40000).cast(VIPS_FORMAT_USHORT))
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16)));
    QDir().mkpath(work.file("pdf"));
    make_pdf(work.file("pdf/a.pdf"), {{200, 300}, {300, 200}, {250, 250}});
}

}  // namespace

class ShareableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // Every job that writes PNGs, on the folder and on the PDF.
    void every_png_passes_strict_readers_data()
    {
        QTest::addColumn<QStringList>("job");
        const QString photos = kPageImageFolder;
        QTest::newRow("convert") << QStringList {"convert", "pdf/a.pdf"};
        QTest::newRow("long") << QStringList {"long", photos};
        QTest::newRow("column") << QStringList {"column", "2", photos};
        QTest::newRow("grid") << QStringList {"grid", "2", "2", "7", photos};
        QTest::newRow("long of a PDF") << QStringList {"long", "pdf/a.pdf"};
        QTest::newRow("column of a PDF") << QStringList {"column", "2", "pdf/a.pdf"};
        QTest::newRow("grid of a PDF") << QStringList {"grid", "1", "2", "5", "pdf/a.pdf"};
        QTest::newRow("compress 普通 png") << QStringList {"compress", "普通", "png", "80", photos};
        QTest::newRow("compress 720p png") << QStringList {"compress", "720p", "png", "80", photos};
        QTest::newRow("compress 1080p png") << QStringList {"compress", "1080p", "png", "80", photos};
    }
    void every_png_passes_strict_readers()
    {
        QFETCH(QStringList, job);
        TempWorkDir work;
        make_inputs(work);
        const Run result = run(work.path(), QStringList {"-q", "-v"} + job);
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QStringList written = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!written.isEmpty());
        for (const QString &path : written)
            QVERIFY2(path.endsWith(QLatin1String(".png")), qPrintable(path));
        QCOMPARE(png_problems(written), QString());
    }

    // The strict readers themselves: libspng refuses a file whose damage
    // lies where a lenient reader stops looking, after the pixels.
    void strict_readers_refuse_a_damaged_tail_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("checksum of a text chunk after the pixels") << "checksum";
        QTest::newRow("no end chunk") << "no end";
    }
    void strict_readers_refuse_a_damaged_tail()
    {
        QFETCH(QString, damage);
        TempWorkDir work;
        const QString path = work.file("page_0.png");
        make_image(path, 30, 20);
        QCOMPARE(png_problems({path}), QString());
        QByteArray png = read_bytes(path);
        const int end = png.lastIndexOf("IEND") - 4;
        QByteArray text = png_chunk("tEXt", QByteArray("Comment\0after the pixels", 24));
        if (damage == QLatin1String("checksum"))
            text[text.size() - 1] = char(text[text.size() - 1] ^ 1);
        png = png.left(end) + text + (damage == QLatin1String("no end") ? QByteArray() : png.mid(end));
        write_bytes(path, png);
        QVERIFY2(png_problems({path}).contains(QLatin1String("libspng")), qPrintable(png_problems({path})));
    }

    // A compressed PNG keeps the photo's profile, so its colours stay, and at
    // most one EXIF block, which says it is shown as stored.
    void compressed_png_keeps_profile_once()
    {
        TempWorkDir work;
        make_inputs(work);
        const Run result = run(work.path(), {"-q", "compress", "720p", "png", "80", kPageImageFolder});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QString path = work.file(k720ZipFolder + "/page_0.png");
        const vips::VImage image = photo::load(path);
        QVERIFY(image.get_typeof(VIPS_META_ICC_NAME) != 0);
        QVERIFY(photo::shown_as_stored(path));
        QVERIFY(read_bytes(path).count("eXIf") <= 1);
        QCOMPARE(QSize(image.width(), image.height()), QSize(720, 960));
    }
};

QTEST_GUILESS_MAIN(ShareableTest)
#include "test_shareable.moc"
