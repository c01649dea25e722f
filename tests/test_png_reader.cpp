// The PNG reader: every colour type and depth decodes to what libvips' own
// PNG loader gives, and a damaged file is an error for the reader and for
// both jobs that read pages, which name the file.
#include "image_files.h"
#include "output_names.h"
#include "png_reader.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QtTest>
#include <zlib.h>
#include <vips/vips8>

namespace {


QByteArray zlib_stream(const QByteArray &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 6);
    out.truncate(int(size));
    return out;
}

// Bytes that look random but are the same on every run.
QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

struct PngShape {
    int width;
    int height;
    int depth;
    int colour;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    bool transparency = false;
};

int samples_per_pixel(int colour)
{
    switch (colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// The bytes of the rows as deflate gets them: filter byte, then samples.
// Any bytes are valid under any filter, so the rows use all five.
QByteArray raw_rows(const PngShape &shape, quint32 seed)
{
    const int bits = shape.depth * samples_per_pixel(shape.colour);
    auto pass_rows = [&](int width, int height) {
        QByteArray rows;
        const int row_bytes = (width * bits + 7) / 8;
        for (int y = 0; y < height && width > 0; ++y) {
            rows += char(y % 5);
            rows += noise(row_bytes, seed + quint32(y) * 7919u);
        }
        return rows;
    };
    if (!shape.interlaced)
        return pass_rows(shape.width, shape.height);
    static const int start_x[] = {0, 4, 0, 2, 0, 1, 0}, start_y[] = {0, 0, 4, 0, 2, 0, 1};
    static const int step_x[] = {8, 8, 4, 4, 2, 2, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
    QByteArray rows;
    for (int p = 0; p < 7; ++p) {
        const int w = (shape.width - start_x[p] + step_x[p] - 1) / step_x[p];
        const int h = (shape.height - start_y[p] + step_y[p] - 1) / step_y[p];
        rows += pass_rows(std::max(w, 0), std::max(h, 0));
    }
    return rows;
}

struct PngParts {
    QByteArray head;  // signature, IHDR and the chunks before the pixels
    QByteArray idat;  // the zlib stream
    QByteArray tail;  // chunks after the pixels, IEND included
};

// The chunks of a PNG of that shape, its pixels left out.
PngParts png_frame(const PngShape &shape, quint32 seed = 1)
{
    PngParts parts;
    parts.head = QByteArray("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    append_u32(ihdr, quint32(shape.width));
    append_u32(ihdr, quint32(shape.height));
    ihdr += char(shape.depth);
    ihdr += char(shape.colour);
    ihdr += QByteArray(2, '\0');
    ihdr += char(shape.interlaced ? 1 : 0);
    parts.head += png_chunk("IHDR", ihdr);
    parts.head += png_chunk("tEXt", QByteArray("Comment\0before the pixels", 25));
    if (shape.colour == 3) {
        const int entries = 1 << shape.depth;
        parts.head += png_chunk("PLTE", noise(3 * entries, seed + 11));
        if (shape.transparency)
            parts.head += png_chunk("tRNS", noise(std::max(1, entries / 2), seed + 13));
    } else if (shape.transparency) {
        const int max = (1 << shape.depth) - 1;
        QByteArray trns;
        for (int i = 0; i < (shape.colour == 2 ? 3 : 1); ++i) {
            const int value = (i * 37 + 5) & max;
            trns += char(value >> 8);
            trns += char(value & 0xff);
        }
        parts.head += png_chunk("tRNS", trns);
    }
    parts.tail = png_chunk("tEXt", QByteArray("Comment\0after the pixels", 24)) + png_chunk("IEND", QByteArray());
    return parts;
}

PngParts png_parts(const PngShape &shape, quint32 seed = 1)
{
    PngParts parts = png_frame(shape, seed);
    parts.idat = zlib_stream(raw_rows(shape, seed));
    return parts;
}

QByteArray png_bytes(const PngParts &parts)
{
    return parts.head + png_chunk("IDAT", parts.idat) + parts.tail;
}

// Largest difference of two images of the same size, bands and format; -1
// when they differ in any of these.
double difference(const vips::VImage &a, const vips::VImage &b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bands() != b.bands() || a.format() != b.format())
        return -1;
    return (a.cast(VIPS_FORMAT_DOUBLE) - b.cast(VIPS_FORMAT_DOUBLE)).abs().max();
}

std::shared_ptr<PngFailures> next_failures;

std::shared_ptr<PngFailures> failures_of_next_read()
{
    next_failures = std::make_shared<PngFailures>();
    return next_failures;
}

// Reads the whole image; gives how many of its reads failed. libvips may or
// may not pass on an error in the last rows, the count always has it.
int failures_reading(const vips::VImage &image)
{
    try {
        image.copy_memory();
    } catch (const vips::VError &) {
        vips_error_clear();
    }
    return next_failures->count;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

}  // namespace

Q_DECLARE_METATYPE(PngShape)

class PngReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    void decodes_like_libvips_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("transparency");
        QTest::addColumn<int>("bands");
        for (int depth : {1, 2, 4, 8, 16})
            QTest::addRow("grey, %d bits", depth) << 0 << depth << false << false << 1;
        for (int depth : {2, 8, 16})
            QTest::addRow("grey, %d bits, transparent grey", depth) << 0 << depth << false << true << 2;
        for (int depth : {8, 16}) {
            QTest::addRow("grey and alpha, %d bits", depth) << 4 << depth << false << false << 2;
            QTest::addRow("RGB, %d bits", depth) << 2 << depth << false << false << 3;
            QTest::addRow("RGB, %d bits, transparent colour", depth) << 2 << depth << false << true << 4;
            QTest::addRow("RGBA, %d bits", depth) << 6 << depth << false << false << 4;
        }
        for (int depth : {1, 2, 4, 8}) {
            QTest::addRow("palette, %d bits", depth) << 3 << depth << false << false << 3;
            QTest::addRow("palette, %d bits, transparent entries", depth) << 3 << depth << false << true << 4;
        }
        QTest::newRow("RGB, 8 bits, interlaced") << 2 << 8 << true << false << 3;
        QTest::newRow("grey, 4 bits, interlaced") << 0 << 4 << true << false << 1;
        QTest::newRow("RGBA, 16 bits, interlaced") << 6 << 16 << true << false << 4;
    }
    void decodes_like_libvips()
    {
        QFETCH(int, colour);
        QFETCH(int, depth);
        QFETCH(bool, interlaced);
        QFETCH(bool, transparency);
        QFETCH(int, bands);
        TempWorkDir work;
        // Odd sizes: rows that end inside a byte, passes of an interlaced image that are empty.
        for (const QSize size : {QSize(1, 1), QSize(13, 7), QSize(37, 29)}) {
            const QString path = work.file(QStringLiteral("page_%1.png").arg(size.width()));
            write_bytes(path, png_bytes(png_parts({size.width(), size.height(), depth, colour, interlaced, transparency})));
            const Result<PngHeader> read = read_png_header(native(path));
            QVERIFY(read);
            const PngHeader &header = read.value;
            QCOMPARE(header.bands, bands);
            QCOMPARE(header.deep, depth == 16 && colour != 3);
            const vips::VImage ours = open_png(native(path)).copy_memory();
            const vips::VImage theirs = vips::VImage::pngload(native(path).constData()).copy_memory();
            QCOMPARE(difference(ours, theirs), 0.0);
            QVERIFY(png_decodes(native(path)));
        }
    }

    // Damage that a lenient reader might pass over is an error: for the
    // reader, for the stitcher (which names the page and stops) and for the
    // compressor (which names the page and skips it).
    void damaged_files_fail_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("checksum of the pixel chunk") << "idat crc";
        QTest::newRow("checksum of a text chunk before the pixels") << "head crc";
        QTest::newRow("checksum of a text chunk after the pixels") << "tail crc";
        QTest::newRow("file cut inside the pixels") << "cut";
        QTest::newRow("no end chunk") << "no end";
        QTest::newRow("zlib stream cut short, chunk intact") << "short stream";
        QTest::newRow("zlib checksum wrong, chunk intact") << "adler";
        QTest::newRow("garbage after the zlib stream, chunk intact") << "trailing garbage";
        QTest::newRow("a second pixel chunk of garbage") << "garbage idat";
        QTest::newRow("unknown row filter") << "filter";
    }
    void damaged_files_fail()
    {
        QFETCH(QString, damage);
        TempWorkDir work;
        const QString dir = work.file(kPageImageFolder);
        QDir().mkpath(dir);
        const PngShape shape {60, 80, 8, 2};
        write_bytes(dir + "/page_0.png", png_bytes(png_parts(shape, 3)));
        PngParts parts = png_parts(shape, 4);
        QByteArray bytes;
        auto flip = [](QByteArray &b, int at) { b[at] = char(b[at] ^ 0x21); };
        if (damage == "idat crc") {
            bytes = png_bytes(parts);
            flip(bytes, parts.head.size() + 8 + parts.idat.size() + 1);
        } else if (damage == "head crc") {
            bytes = png_bytes(parts);
            flip(bytes, parts.head.size() - 2);
        } else if (damage == "tail crc") {
            bytes = png_bytes(parts);
            flip(bytes, bytes.size() - 12 - 2);
        } else if (damage == "cut") {
            bytes = png_bytes(parts).left(parts.head.size() + 8 + parts.idat.size() / 2);
        } else if (damage == "no end") {
            bytes = png_bytes(parts).chopped(12);
        } else if (damage == "short stream") {
            parts.idat.truncate(parts.idat.size() / 2);
            bytes = png_bytes(parts);
        } else if (damage == "trailing garbage") {
            parts.idat += QByteArray("garbage!", 8);
            bytes = png_bytes(parts);
        } else if (damage == "garbage idat") {
            bytes = parts.head + png_chunk("IDAT", parts.idat) + png_chunk("IDAT", noise(64, 9)) + parts.tail;
        } else if (damage == "filter") {
            QByteArray rows = raw_rows(shape, 4);
            rows[(60 * 3 + 1) * 70] = char(5);  // row 70's filter byte
            parts.idat = zlib_stream(rows);
            bytes = png_bytes(parts);
        } else if (damage == "adler") {
            flip(parts.idat, parts.idat.size() - 1);
            bytes = png_bytes(parts);
        }
        const QString page = dir + "/page_1.png";
        write_bytes(page, bytes);

        QVERIFY(!png_decodes(native(page)));
        if (const Result<PngHeader> header = read_png_header(native(page)))
            QCOMPARE(failures_reading(png_image(native(page), header.value, failures_of_next_read())), 1);

        const QString long_out = sibling_output_folder(dir, kOneClickFolder);
        GenLongPng stitch(2, dir, long_out);
        stitch.run();
        QVERIFY2(stitch.failure_reason().contains(page), qPrintable(stitch.failure_reason()));
        QVERIFY2(stitch.failure_reason().contains(QStringLiteral("已损坏")), qPrintable(stitch.failure_reason()));
        QCOMPARE(entries(long_out), QStringList {});

        ZipPng zip(QStringLiteral("720p"), QStringLiteral("jpg"), 90, dir);
        zip.run();
        QVERIFY2(zip.failure_reason().contains(page + QStringLiteral("：已损坏")), qPrintable(zip.failure_reason()));
        QVERIFY(!zip.failure_reason().contains("page_0.png"));
        QCOMPARE(entries(sibling_output_folder(dir, zip_output_folder_name(QStringLiteral("720p")))),
                 QStringList {"page_0.jpg"});
    }

    // A header that promises more rows than the pixel chunks can inflate to
    // is refused before any buffer is sized from it; an honest file is read
    // as libvips reads it, however far it compresses and however many chunks
    // its pixels take.
    void header_weighed_against_pixels_data()
    {
        QTest::addColumn<PngShape>("shape");
        QTest::addColumn<QString>("rows");  // "noise", "zeros", or "1 KB" of data for any header
        QTest::addColumn<int>("pieces");    // pixel chunks
        QTest::addColumn<QString>("problem");
        const QString mismatch = QStringLiteral("图片文件头写的尺寸和数据不符");
        QTest::newRow("interlaced, huge header, 1 KB of data")
            << PngShape {30000, 30000, 16, 6, true} << "1 KB" << 1 << mismatch;
        QTest::newRow("plain, huge header, 1 KB of data")
            << PngShape {10000000, 10000000, 8, 2} << "1 KB" << 1 << mismatch;
        QTest::newRow("plain, one row too wide for its data")
            << PngShape {10000000, 1, 8, 2} << "1 KB" << 1 << mismatch;
        QTest::newRow("interlaced, sound") << PngShape {301, 203, 16, 6, true} << "noise" << 1 << QString();
        QTest::newRow("interlaced, blank, as small as zlib makes it")
            << PngShape {2000, 1500, 8, 2, true} << "zeros" << 7 << QString();
        QTest::newRow("plain, blank, as small as zlib makes it, in many chunks")
            << PngShape {4000, 3000, 8, 2} << "zeros" << 50 << QString();
        QTest::newRow("interlaced, honest, too large to decode whole")
            << PngShape {16400, 16400, 1, 3, true, true} << "zeros" << 1 << QStringLiteral("是隔行扫描的超大png图片");
    }
    void header_weighed_against_pixels()
    {
        QFETCH(PngShape, shape);
        QFETCH(QString, rows);
        QFETCH(int, pieces);
        QFETCH(QString, problem);
        TempWorkDir work;
        const QString path = work.file("page_0.png");
        PngParts parts = png_frame(shape);
        if (rows == "1 KB")
            parts.idat = zlib_stream(QByteArray(1 << 20, '\0'));
        else if (rows == "zeros")
            parts.idat = zlib_stream(QByteArray(raw_rows(shape, 1).size(), '\0'));
        else
            parts.idat = zlib_stream(raw_rows(shape, 1));
        QByteArray bytes = parts.head;
        const int piece = (parts.idat.size() + pieces - 1) / pieces;
        for (int at = 0; at < parts.idat.size(); at += piece)
            bytes += png_chunk("IDAT", parts.idat.mid(at, piece));
        write_bytes(path, bytes + parts.tail);

        for (bool jpeg_allowed : {false, true}) {
            const Result<ImageInfo> check = check_image_file(native(path), jpeg_allowed);
            const QString &said = check.failure.reason();
            QVERIFY2(problem.isEmpty() ? bool(check) : said.startsWith(problem), qPrintable(said));
        }
        QCOMPARE(bool(read_png_header(native(path))), problem.isEmpty());
        if (problem.isEmpty()) {
            const vips::VImage ours = open_png(native(path)).copy_memory();
            const vips::VImage theirs = vips::VImage::pngload(native(path).constData()).copy_memory();
            QCOMPARE(difference(ours, theirs), 0.0);
        }
    }

    // Only the header is read before the pixels are needed: a page that
    // goes away after the job looked at it fails when its rows are due.
    void nothing_opened_before_the_rows_are_needed()
    {
        TempWorkDir work;
        const QString path = work.file("page_0.png");
        write_bytes(path, png_bytes(png_parts({20, 10, 8, 2})));
        const Result<PngHeader> header = read_png_header(native(path));
        QVERIFY(header);
        const vips::VImage lazy = png_image(native(path), header.value, failures_of_next_read());
        QVERIFY(QFile::remove(path));
        QCOMPARE(failures_reading(lazy), 1);
        QVERIFY(!read_png_header(native(path)));
    }
};

QTEST_MAIN(PngReaderTest)
#include "test_png_reader.moc"
