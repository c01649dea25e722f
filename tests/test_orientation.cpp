// Photos with an EXIF orientation come out as viewers show them: stitched
// and compressed upright, sized by their sides as shown, and marked
// orientation 1 or not at all; and the orientation reader's refusals of a
// hostile header.
#include "cli_support.h"
#include "exif_orientation.h"
#include "output_names.h"
#include "photo_support.h"

#include <QDir>
#include <QtTest>

namespace {

// Portrait as shown, so that a photo left sideways is wider than it is high.
constexpr int kWidth = 1200;
constexpr int kHeight = 1600;

// A little-endian TIFF block whose directory, at ifd, holds one entry.
QByteArray tiff_with_entry(quint16 tag, quint16 type, quint32 count, quint16 value, quint32 ifd = 8)
{
    QByteArray tiff("II*\0", 4);
    auto put16 = [&](quint16 v) { tiff += char(v & 0xff); tiff += char(v >> 8); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    put32(ifd);
    put16(1);
    put16(tag);
    put16(type);
    put32(count);
    put16(value);
    put16(0);
    put32(0);
    return tiff;
}

}  // namespace

class OrientationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // Each of the eight orientations through a long image (the photo above
    // an upright copy), a grid (beside one) and compression at each width
    // mode; the normal mode at a higher quality than the photo's own is
    // where the input's bytes used to be kept, sideways.
    void jobs_turn_photos_upright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("copies");  // upright pictures in the output, down or across
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("%d long", o) << o << QStringList {"long"} << kOneClickFolder + "/page_0.png"
                                        << QSize(kWidth, 2 * kHeight) << 2;
            QTest::addRow("%d grid", o) << o << QStringList {"grid", "1", "2", "0"} << kGridFolder + "/page_0.png"
                                        << QSize(2 * kWidth, kHeight) << 2;
            QTest::addRow("%d 720p jpg", o) << o << QStringList {"compress", "720p", "jpg", "90"}
                                            << k720ZipFolder + "/page_0.jpg" << QSize(720, 960) << 1;
            QTest::addRow("%d 1080p png", o) << o << QStringList {"compress", "1080p", "png", "90"}
                                             << k1080ZipFolder + "/page_0.png" << QSize(1080, 1440) << 1;
            QTest::addRow("%d normal jpg, own bytes smaller", o)
                << o << QStringList {"compress", "普通", "jpg", "98"} << kNormalZipFolder + "/page_0.jpg"
                << QSize(kWidth, kHeight) << 1;
        }
    }
    void jobs_turn_photos_upright()
    {
        QFETCH(int, orientation);
        QFETCH(QStringList, job);
        QFETCH(QString, output);
        QFETCH(QSize, size);
        QFETCH(int, copies);
        TempWorkDir work;
        const QString photos = work.file(kPageImageFolder);
        QDir().mkpath(photos);
        const vips::VImage picture = photo::upright_picture(kWidth, kHeight);
        write_bytes(photos + "/page_0.jpg", photo::camera_jpeg(picture, orientation, 60));
        if (job.first() != QLatin1String("compress"))
            write_bytes(photos + "/page_1.jpg", photo::camera_jpeg(picture, 1, 60));
        const Run result = run(work.path(), QStringList {"-q"} + job + QStringList {kPageImageFolder});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QString path = work.file(output);
        const vips::VImage image = photo::load(path);
        QCOMPARE(QSize(image.width(), image.height()), size);
        QVERIFY(photo::shown_as_stored(path));
        if (job.contains(QStringLiteral("普通")))  // the photo's own bytes only when they are upright
            QCOMPARE(read_bytes(path) == read_bytes(photos + "/page_0.jpg"), orientation == 1);
        const bool across = size.width() > size.height();
        for (int i = 0; i < copies; ++i) {
            const int w = across ? size.width() / copies : size.width();
            const int h = across ? size.height() : size.height() / copies;
            QString why;
            QVERIFY2(photo::holds_upright(image, across ? i * w : 0, across ? 0 : i * h, w, h, &why), qPrintable(why));
        }
    }

    // The reader follows only offsets inside the block: a header that points
    // elsewhere, or states the tag in another form, counts as none.
    void reader_refuses_what_it_cannot_follow_data()
    {
        QTest::addColumn<QByteArray>("tiff");
        QTest::addColumn<int>("orientation");
        QTest::newRow("little-endian 6") << tiff_with_entry(0x0112, 3, 1, 6) << 6;
        QByteArray big("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0", 26);
        QTest::newRow("big-endian 8") << big << 8;
        QTest::newRow("value out of range") << tiff_with_entry(0x0112, 3, 1, 9) << 1;
        QTest::newRow("long, not short") << tiff_with_entry(0x0112, 4, 1, 6) << 1;
        QTest::newRow("two values") << tiff_with_entry(0x0112, 3, 2, 6) << 1;
        QTest::newRow("another tag") << tiff_with_entry(0x0110, 3, 1, 6) << 1;
        QTest::newRow("directory past the end") << tiff_with_entry(0x0112, 3, 1, 6, 0xfffffff0u) << 1;
        QTest::newRow("directory inside the header") << tiff_with_entry(0x0112, 3, 1, 6, 4) << 1;
        QByteArray many = tiff_with_entry(0x0112, 3, 1, 6);
        many[8] = char(0xff);
        many[9] = char(0xff);  // 65,535 entries promised, one there: the first is still read
        QTest::newRow("more entries than bytes") << many << 6;
        QByteArray cut = tiff_with_entry(0x0112, 3, 1, 6);
        cut.chop(6);  // the entry's value is cut off
        QTest::newRow("entry cut short") << cut << 1;
        QTest::newRow("not TIFF") << QByteArray("XX*\0\x08\0\0\0", 8) << 1;
        QTest::newRow("empty") << QByteArray() << 1;
    }
    void reader_refuses_what_it_cannot_follow()
    {
        QFETCH(QByteArray, tiff);
        QFETCH(int, orientation);
        QCOMPARE(exif_orientation(reinterpret_cast<const unsigned char *>(tiff.constData()), size_t(tiff.size())),
                 orientation);
    }
};

QTEST_GUILESS_MAIN(OrientationTest)
#include "test_orientation.moc"
