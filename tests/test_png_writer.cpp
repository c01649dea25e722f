#include "deflate_codes.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "page_deflater.h"
#include "output_folder.h"
#include "output_names.h"
#include "png_format.h"
#include "png_reader.h"
#include "png_writer.h"
#include "scratch_buffer.h"
#include "support.h"
#include "tool.h"
#include "vips_setup.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <libdeflate.h>
#include <random>
#include <vips/vips8>
#include <zlib.h>

namespace {

// Noise-like pixels, so that each strip deflates differently.
vips::VImage noise(int width, int height, int bands, int seed)
{
    const vips::VImage page = (vips::VImage::xyz(width, height) * (7 + seed)).extract_band(0) % 251;
    std::vector<vips::VImage> band_list(size_t(bands), page * 3 % 256);
    band_list[0] = page;
    return vips::VImage::bandjoin(band_list);
}

// Every other band of 64 rows blank: rows that the filter stores as they
// are next to rows it stores less the row above.
vips::VImage banded_noise(int width, int height, int bands, int seed)
{
    const vips::VImage blank_rows = (vips::VImage::xyz(width, height).extract_band(1) / 64).cast(VIPS_FORMAT_INT) % 2;
    return noise(width, height, bands, seed) * blank_rows;
}

// Bytes that deflate well in places and not at all in others: repeats
// with a few random bytes among them, and now and then a stretch of noise.
std::vector<unsigned char> mixed_bytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        const bool noise = ((i + seed * 7919) / 20000) % 5 == 4 || random() % 6 == 0;
        bytes[i] = static_cast<unsigned char>(noise ? random() : 'a' + (i + i / 61) % 9);
    }
    return bytes;
}

// Inflates a raw deflate stream; empty unless it ends exactly where the data ends.
QByteArray inflate_all(const std::vector<unsigned char> &stream, size_t expected)
{
    QByteArray out(int(expected + 1), '\0');
    z_stream z {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(int(z.total_out));
    inflateEnd(&z);
    return whole ? out : QByteArray();
}

// Filtered page rows of 3-byte pixels: bands of plain rows (each its filter
// byte, then one pixel repeated), some shorter than a run, between rows like text (runs of
// a few values with noise among them) or, with noise, rows that hardly
// compress.
std::vector<unsigned char> page_rows(size_t row_bytes, size_t height, bool noise, unsigned seed)
{
    std::mt19937 random(seed);
    // Filter byte and pixel: white, unchanged from the row above, a flat colour.
    static const unsigned char plain[4][4] = {{0, 255, 255, 255}, {2, 0, 0, 0}, {1, 7, 7, 7}, {0, 0x16, 0x35, 0x6b}};
    std::vector<unsigned char> rows;
    size_t band = 0;
    while (rows.size() < (row_bytes + 1) * height) {
        const size_t band_rows = 1 + random() % 9;
        for (size_t r = 0; r < band_rows; ++r) {
            if (band % 2 == 0) {
                const unsigned char *kind = plain[band / 2 % 4];
                rows.push_back(kind[0]);
                for (size_t i = 0; i < row_bytes; ++i)
                    rows.push_back(kind[1 + i % 3]);
            } else {
                rows.push_back(static_cast<unsigned char>(random() % 5));
                const std::vector<unsigned char> text = mixed_bytes(row_bytes, unsigned(random()));
                for (size_t i = 0; i < row_bytes; ++i)
                    rows.push_back(noise ? static_cast<unsigned char>(random()) : text[i]);
            }
        }
        ++band;
    }
    rows.resize((row_bytes + 1) * height);
    return rows;
}

// Rows like a photo's after the filter: small differences, none repeated
// for long, so that they deflate about eightfold.
std::vector<unsigned char> photo_rows(size_t row_bytes, size_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> rows;
    for (size_t y = 0; y < height; ++y) {
        rows.push_back(1);
        for (size_t i = 0; i < row_bytes; ++i)
            rows.push_back(static_cast<unsigned char>(random() % 8 == 0 ? random() % 4 : 0));
    }
    return rows;
}

// Inflates a zlib stream whole; empty unless it ends where the data ends.
QByteArray uncompress_all(const unsigned char *stream, size_t size, size_t expected)
{
    QByteArray out(int(expected + 1), '\0');
    uLongf length = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &length, stream, uLong(size)) != Z_OK)
        return QByteArray();
    out.resize(int(length));
    return out;
}

size_t libdeflate_size(const std::vector<unsigned char> &data)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(5);
    std::vector<unsigned char> out(libdeflate_zlib_compress_bound(compressor, data.size()));
    const size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return size;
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

    // Pieces deflated apart and joined make one stream that inflates to the
    // pieces' bytes in order: pieces of one byte, of text-like runs, of noise
    // that only stored blocks hold, ending on every bit of a byte. By
    // libdeflate at a level, or by our own matcher (level 0).
    void pieces_join_into_one_stream_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("largest");
        QTest::newRow("one byte each, level 2") << 2 << 40 << 1;
        QTest::newRow("small pieces, level 1") << 1 << 300 << 3000;
        QTest::newRow("small pieces, level 2") << 2 << 300 << 3000;
        QTest::newRow("small pieces, level 9") << 9 << 100 << 3000;
        QTest::newRow("pieces of several blocks, level 2") << 2 << 4 << 3000000;
        QTest::newRow("one byte each, ours") << 0 << 40 << 1;
        QTest::newRow("small pieces, ours") << 0 << 300 << 3000;
        QTest::newRow("pieces of several blocks, ours") << 0 << 4 << 3000000;
    }
    void pieces_join_into_one_stream()
    {
        QFETCH(int, level);
        QFETCH(int, pieces);
        QFETCH(int, largest);
        std::mt19937 random(unsigned(level * 1000 + pieces));
        PieceDeflater deflater(std::max(level, 1));
        QVERIFY(deflater.ready());
        MatchDeflater matches;
        std::vector<unsigned char> stream;
        QByteArray expected;
        for (int i = 0; i < pieces; ++i) {
            const size_t size = 1 + random() % unsigned(largest);
            const std::vector<unsigned char> data = mixed_bytes(size, unsigned(i));
            expected.append(reinterpret_cast<const char *>(data.data()), int(size));
            std::vector<unsigned char> piece(level ? deflater.bound(size) : MatchDeflater::bound(size));
            const size_t packed = level ? deflater.deflate(data.data(), size, piece.data())
                                        : matches.deflate(data.data(), size, piece.data());
            QVERIFY(packed > 0);
            QVERIFY(packed <= piece.size());
            // Ends as a sync flush ends: an empty stored block.
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(piece.data() + packed - 4), 4), QByteArray("\x00\x00\xff\xff", 4));
            stream.insert(stream.end(), piece.begin(), piece.begin() + long(packed));
        }
        stream.insert(stream.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
        QCOMPARE(inflate_all(stream, size_t(expected.size())), expected);
    }

    // Code lengths for counts that would grow a tree deeper than the limit
    // (Fibonacci counts) still fill the code space exactly, none longer than
    // the limit, every used symbol coded and no other: the code lengths'
    // own code, distances, literals and lengths.
    void code_lengths_fill_their_space_data()
    {
        QTest::addColumn<int>("symbols");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("deep");
        QTest::newRow("code lengths' code, deep") << 19 << 7 << true;
        QTest::newRow("distances, deep") << 30 << 15 << true;
        QTest::newRow("literals and lengths, deep") << 286 << 15 << true;
        QTest::newRow("literals and lengths, some unused") << 286 << 15 << false;
        QTest::newRow("two symbols") << 2 << 15 << true;
    }
    void code_lengths_fill_their_space()
    {
        QFETCH(int, symbols);
        QFETCH(int, limit);
        QFETCH(bool, deep);
        std::mt19937 random(3);
        std::vector<uint32_t> counts(static_cast<size_t>(symbols));
        uint32_t before = 0;
        uint32_t last = 1;
        for (size_t s = 0; s < counts.size(); ++s) {
            if (deep) {
                counts[s] = last;
                const uint32_t next = std::min<uint32_t>(before + last, 1u << 30);
                before = last;
                last = next;
            } else {
                counts[s] = s % 3 == 1 ? 0 : 1 + random() % 1000;
            }
        }
        std::vector<uint8_t> lengths(counts.size());
        code_lengths(counts.data(), unsigned(symbols), unsigned(limit), lengths.data());
        uint64_t filled = 0;
        for (size_t s = 0; s < counts.size(); ++s) {
            QCOMPARE(lengths[s] > 0, counts[s] > 0);
            QVERIFY(lengths[s] <= limit);
            if (lengths[s])
                filled += uint64_t(1) << (limit - lengths[s]);
        }
        QCOMPARE(filled, uint64_t(1) << limit);
    }

    // Our matcher holds whatever bytes it is given within its bound: noise
    // (stored blocks), one byte repeated, white with a few dots, and pieces
    // longer than its part and enough of them that its positions start again.
    void matches_hold_any_bytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("noise") << "noise" << QList<int>{1, 2, 3, 4, 5, 100, 70000, 300000};
        QTest::newRow("one byte repeated") << "same" << QList<int>{1, 4, 259, 262, 100000};
        QTest::newRow("white with dots") << "dots" << QList<int>{5000, 1000000};
        QTest::newRow("past a part and a restart") << "dots" << QList<int>{40 << 20, 30 << 20, 30 << 20};
    }
    void matches_hold_any_bytes()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, sizes);
        std::mt19937 random(5);
        MatchDeflater matches;
        for (const int size : sizes) {
            std::vector<unsigned char> data(size_t(size), 0xff);
            if (kind == "noise")
                std::generate(data.begin(), data.end(), [&] { return static_cast<unsigned char>(random()); });
            else if (kind == "dots")
                for (size_t at = random() % 997; at < data.size(); at += 1 + random() % 3000)
                    data[at] = static_cast<unsigned char>(random());
            std::vector<unsigned char> piece(MatchDeflater::bound(data.size()));
            const size_t packed = matches.deflate(data.data(), data.size(), piece.data());
            QVERIFY(packed > 0 && packed <= piece.size());
            piece.resize(packed);
            piece.insert(piece.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
            QVERIFY2(inflate_all(piece, data.size()) == QByteArray(reinterpret_cast<const char *>(data.data()), size),
                     qPrintable(QStringLiteral("%1 bytes").arg(size)));
        }
    }

    // A page's rows with their plain runs coded directly and our matcher
    // between them make one zlib stream of the rows, about the size of
    // libdeflate's own at level 5 (on these rows of random bytes among
    // repeats, not pixels, up to 3 % larger): rows too short for a match, rows whose last match
    // would be shorter than 3 bytes, runs shorter than a run, a page of one row.
    void runs_and_pieces_make_one_stream_data()
    {
        QTest::addColumn<int>("row_bytes");
        QTest::addColumn<int>("pixel_bytes");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("near_libdeflate");
        QTest::newRow("a page of text") << 3672 << 3 << 600 << true;
        QTest::newRow("a page of text, one-byte pixels") << 3672 << 1 << 600 << true;
        QTest::newRow("rows of 1 byte") << 1 << 1 << 300 << false;
        QTest::newRow("rows of one pixel") << 3 << 3 << 300 << false;
        QTest::newRow("rows of two pixels") << 6 << 3 << 300 << false;
        QTest::newRow("rows too short for a match") << 5 << 3 << 300 << false;
        QTest::newRow("rows one byte past a match") << 262 << 3 << 200 << false;
        QTest::newRow("rows two bytes past a match") << 263 << 3 << 200 << false;
        QTest::newRow("rows three bytes past a match") << 264 << 3 << 200 << false;
        QTest::newRow("rows of two whole matches") << 519 << 3 << 200 << false;
        QTest::newRow("pixels wider than a match reaches") << 3672 << 6 << 200 << false;
        QTest::newRow("one row") << 3672 << 3 << 1 << false;
    }
    void runs_and_pieces_make_one_stream()
    {
        QFETCH(int, row_bytes);
        QFETCH(int, pixel_bytes);
        QFETCH(int, height);
        QFETCH(bool, near_libdeflate);
        const std::vector<unsigned char> rows = page_rows(size_t(row_bytes), size_t(height), false, unsigned(row_bytes));
        MatchDeflater matches;
        ScratchBuffer out;
        const size_t size = run_deflate(matches, rows.data(), size_t(row_bytes), size_t(pixel_bytes), size_t(height), out);
        QVERIFY(size > 0);
        QCOMPARE(uncompress_all(out.data(), size, rows.size()),
                 QByteArray(reinterpret_cast<const char *>(rows.data()), int(rows.size())));
        if (near_libdeflate)
            QVERIFY2(size <= libdeflate_size(rows) * 103 / 100,
                     qPrintable(QStringLiteral("%1 bytes against libdeflate's %2").arg(size).arg(libdeflate_size(rows))));
    }

    // A blank page takes a few bytes a row.
    void blank_rows_take_a_few_bytes()
    {
        const size_t row_bytes = 3672;
        const size_t height = 1000;
        std::vector<unsigned char> rows;
        for (size_t y = 0; y < height; ++y) {
            rows.push_back(0);
            rows.insert(rows.end(), row_bytes, 255);
        }
        MatchDeflater matches;
        ScratchBuffer out;
        const size_t size = run_deflate(matches, rows.data(), row_bytes, 3, height, out);
        QCOMPARE(uncompress_all(out.data(), size, rows.size()),
                 QByteArray(reinterpret_cast<const char *>(rows.data()), int(rows.size())));
        QVERIFY2(size <= height * 8, qPrintable(QStringLiteral("%1 bytes").arg(size)));
    }

    // Whichever deflate the page's kind gets, the stream is the rows.
    void pages_of_each_kind_deflate_to_their_rows_data()
    {
        QTest::addColumn<bool>("noise");
        QTest::addColumn<int>("height");
        QTest::newRow("text and blank rows") << false << 700;
        QTest::newRow("noise") << true << 700;
        QTest::newRow("fewer rows than a sample") << false << 5;
    }
    void pages_of_each_kind_deflate_to_their_rows()
    {
        QFETCH(bool, noise);
        QFETCH(int, height);
        const size_t row_bytes = 1800;
        PageDeflater deflater;
        for (unsigned seed : {1u, 2u}) {  // the second page reuses the first one's buffers
            const std::vector<unsigned char> rows = page_rows(row_bytes, size_t(height), noise, seed);
            size_t size = 0;
            const unsigned char *stream = deflater.deflate(rows.data(), row_bytes, 3, size_t(height), size);
            QVERIFY(stream);
            QCOMPARE(uncompress_all(stream, size, rows.size()),
                     QByteArray(reinterpret_cast<const char *>(rows.data()), int(rows.size())));
        }
    }

    // A long image's strips of each kind, deflated as pieces and joined,
    // make one stream of all their rows.
    void strips_of_each_kind_join_into_one_stream_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text and blank rows") << "text";
        QTest::newRow("photo") << "photo";
        QTest::newRow("noise") << "noise";
    }
    void strips_of_each_kind_join_into_one_stream()
    {
        QFETCH(QString, kind);
        const size_t row_bytes = 1800;
        const size_t height = 700;
        PageDeflater deflater(2);
        std::vector<unsigned char> stream;
        QByteArray all;
        for (unsigned seed : {1u, 2u}) {
            const std::vector<unsigned char> rows = kind == "photo" ? photo_rows(row_bytes, height, seed)
                                                                    : page_rows(row_bytes, height, kind == "noise", seed);
            size_t size = 0;
            const unsigned char *piece = deflater.deflate_piece(rows.data(), row_bytes, 3, height, size);
            QVERIFY(piece);
            stream.insert(stream.end(), piece, piece + size);
            all.append(reinterpret_cast<const char *>(rows.data()), int(rows.size()));
        }
        stream.insert(stream.end(), kFinalBlock, kFinalBlock + sizeof kFinalBlock);
        QCOMPARE(inflate_all(stream, size_t(all.size())), all);
    }

    // Every sample format the writer takes, in images of several strips,
    // and one it leaves to libvips: the file reads back as the image.
    void file_reads_back_exactly_data()
    {
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("blank_bands");
        QTest::newRow("grey 8-bit") << 1 << int(VIPS_FORMAT_UCHAR) << false;
        QTest::newRow("grey+alpha 16-bit") << 2 << int(VIPS_FORMAT_USHORT) << false;
        QTest::newRow("RGB 8-bit") << 3 << int(VIPS_FORMAT_UCHAR) << false;
        QTest::newRow("RGB 8-bit, blank rows between") << 3 << int(VIPS_FORMAT_UCHAR) << true;
        QTest::newRow("RGBA 16-bit") << 4 << int(VIPS_FORMAT_USHORT) << false;
        QTest::newRow("grey 16-bit, blank rows between") << 1 << int(VIPS_FORMAT_USHORT) << true;
        QTest::newRow("RGB float, by libvips") << 3 << int(VIPS_FORMAT_FLOAT) << false;
    }
    void file_reads_back_exactly()
    {
        QFETCH(int, bands);
        QFETCH(int, format);
        QFETCH(bool, blank_bands);
        TempWorkDir work;
        const bool sixteen = format == VIPS_FORMAT_USHORT;
        vips::VImage image = blank_bands ? banded_noise(1200, 4000, bands, bands) : noise(1200, 4000, bands, bands);
        image = (sixteen ? image * 257 : image).cast(VipsBandFormat(format));
        image = image.copy(vips::VImage::option()->set("interpretation", interpretation(bands, sixteen)));
        const QString path = work.file("image.png");
        OutputFolder folder;
        VERIFY_DONE(folder.open(work.path(), JobKind::Column));
        AtomicFile file(folder, QStringLiteral("image.png"));
        VERIFY_DONE(save_png(image, file));
        VERIFY_DONE(file.commit());
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList {".lumarel-pages", "image.png"}));  // and the record of it
        const vips::VImage written = read_image(path);
        QCOMPARE(written.bands(), bands);
        QCOMPARE(written.format(), sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        QCOMPARE(written.height(), 4000);
        QCOMPARE((written - image).abs().max(), 0.0);
        QCOMPARE(png_problems({path}), QString());
        // The same pixels as libvips' own PNG encoder gives, both decoded.
        const QString theirs = work.file("libvips.png");
        image.pngsave(QFile::encodeName(theirs).constData());
        const vips::VImage reference = read_image(theirs);
        QCOMPARE(reference.format(), written.format());
        QCOMPARE(reference.bands(), written.bands());
        QCOMPARE((written - reference).abs().max(), 0.0);
    }

    // The resolution goes into pHYs as pixels per metre and comes back
    // through the reader; libvips' stand-in for none writes none.
    void resolution_round_trips_data()
    {
        QTest::addColumn<double>("xres");
        QTest::addColumn<double>("yres");
        QTest::addColumn<int>("per_metre");  // x; 0: no pHYs
        QTest::newRow("144 dpi") << 144 / 25.4 << 144 / 25.4 << 5669;
        QTest::newRow("87 by 72 dpi") << 87 / 25.4 << 72 / 25.4 << 3425;
        QTest::newRow("none") << kNoResolution << kNoResolution << 0;
    }
    void resolution_round_trips()
    {
        QFETCH(double, xres);
        QFETCH(double, yres);
        QFETCH(int, per_metre);
        TempWorkDir work;
        const vips::VImage image =
            noise(300, 200, 3, 1).cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("xres", xres)->set("yres", yres));
        OutputFolder folder;
        VERIFY_DONE(folder.open(work.path(), JobKind::Column));
        AtomicFile file(folder, QStringLiteral("image.png"));
        VERIFY_DONE(save_png(image, file));
        VERIFY_DONE(file.commit());
        const QByteArray bytes = read_bytes(work.file("image.png"));
        const int at = bytes.indexOf("pHYs");
        QCOMPARE(at >= 0, per_metre != 0);
        const vips::VImage back = open_png(QFile::encodeName(work.file("image.png")));
        if (per_metre == 0) {
            QCOMPARE(back.xres(), kNoResolution);
            return;
        }
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData()) + at + 4;
        QCOMPARE(int(png_get32(data)), per_metre);
        QCOMPARE(int(data[8]), 1);  // metres
        QCOMPARE(qRound(back.xres() * 1000), per_metre);
        QCOMPARE(qRound(back.yres() * 25.4), qRound(yres * 25.4));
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
        QCOMPARE(png_problems({out + "/page_0.png"}), QString());
    }
};

QTEST_MAIN(PngWriterTest)
#include "test_png_writer.moc"
