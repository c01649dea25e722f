// Our deflate below the PNG writers: every stream it writes inflated by
// zlib and by libdeflate, its blocks of the cheapest kind, its codes complete.
#include "block_walk.h"
#include "block_writer.h"
#include "deflate_codes.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "zlib_frame.h"

#include <QtTest>
#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

QByteArray as_array(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// `size` bytes of a kind: one byte repeated (a one-symbol code), text,
// random bytes (stored wins), long runs of a few bytes, or copies of earlier
// bytes at every distance of the window.
Bytes make_bytes(const QString &kind, size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data(size, 'a');
    if (kind == "random") {
        std::generate(data.begin(), data.end(), [&] { return static_cast<unsigned char>(random()); });
    } else if (kind == "text") {
        static const char *const words[] = {"the ", "page ", "of ", "a ", "long ", "image, ", "rows ", "white\n"};
        for (size_t at = 0; at < size;) {
            const char *word = words[random() % 8];
            for (size_t i = 0; word[i] && at < size; ++i)
                data[at++] = static_cast<unsigned char>(word[i]);
        }
    } else if (kind == "runs") {
        for (size_t at = 0; at < size;) {
            const size_t run = std::min<size_t>(size - at, 1 + random() % 5000);
            std::fill_n(data.begin() + long(at), run, static_cast<unsigned char>(random() % 3 * 120));
            at += run;
        }
    } else if (kind == "repeats") {
        size_t distance = 1;
        for (size_t at = 0; at < size; ++at)
            data[at] = at < distance || at % 97 == 0 ? static_cast<unsigned char>(random()) : data[at - distance];
        for (size_t at = 0; at < size; at += 64)  // the distance grows through the window
            distance = std::min<size_t>(32768, distance * 2 > at ? distance + 1 : distance * 2);
    }
    return data;
}

// Both inflaters give back `expected` from the zlib stream, and each
// gives no more.
void check_both_inflate(const Bytes &stream, const Bytes &expected)
{
    Bytes out(expected.size() + 1);
    uLongf length = uLongf(out.size());
    QCOMPARE(uncompress(out.data(), &length, stream.data(), uLong(stream.size())), Z_OK);
    out.resize(length);
    QCOMPARE(as_array(out), as_array(expected));

    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    QVERIFY(inflater);
    Bytes again(expected.size() + 1);
    size_t actual = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), again.data(), again.size(), &actual);
    libdeflate_free_decompressor(inflater);
    QCOMPARE(int(result), int(LIBDEFLATE_SUCCESS));
    again.resize(actual);
    QCOMPARE(as_array(again), as_array(expected));
}

// The blocks of a raw stream, walked; fails the test if they do not walk.
std::vector<WalkedBlock> blocks_of(const unsigned char *data, size_t size)
{
    std::vector<WalkedBlock> blocks;
    if (!walk_blocks(data, size, [&](const WalkedBlock &block) { blocks.push_back(block); }))
        blocks.clear();
    return blocks;
}

// A zlib stream of raw blocks that end on a byte (not the last), closed
// by zlib_frame with the check value of what they inflate to.
Bytes zlib_stream(const unsigned char *blocks, size_t size, const Bytes &inflated)
{
    Bytes stream(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    stream.insert(stream.end(), blocks, blocks + size);
    unsigned char end[kZlibEndBytes];
    write_zlib_end(end, adler32_of(inflated.data(), inflated.size()));
    stream.insert(stream.end(), end, end + kZlibEndBytes);
    return stream;
}

// A zlib stream of pieces, each deflated apart from `deflate_piece`,
// framed by zlib_frame with the pieces' Adler-32s joined.
template <class Deflate>
Bytes framed_pieces(const Bytes &data, size_t piece, size_t bound_per_byte, Deflate deflate_piece,
                    std::vector<WalkedBlock> *blocks = nullptr)
{
    Bytes stream(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    uint32_t adler = 1;
    for (size_t at = 0; at < data.size() || (at == 0 && data.empty());) {
        const size_t take = std::min(data.size() - at, piece ? piece : data.size());
        Bytes out(take * bound_per_byte + 64 * 1024);
        const size_t packed = deflate_piece(data.data() + at, take, out.data());
        if (!packed)
            return {};
        if (blocks) {
            Bytes closed(out.begin(), out.begin() + long(packed));
            closed.insert(closed.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
            const std::vector<WalkedBlock> walked = blocks_of(closed.data(), closed.size());
            blocks->insert(blocks->end(), walked.begin(), walked.end());
        }
        stream.insert(stream.end(), out.begin(), out.begin() + long(packed));
        adler = adler32_joined(adler, adler32_of(data.data() + at, take), take);
        at += take;
        if (!take)
            break;
    }
    unsigned char end[kZlibEndBytes];
    write_zlib_end(end, adler);
    stream.insert(stream.end(), end, end + kZlibEndBytes);
    return stream;
}

}  // namespace

class TestDeflate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each of our writers, whole and in pieces joined into one stream,
    // inflated by zlib and libdeflate: sizes around a block's symbols
    // (16384), a stored block's 65535 bytes, the matcher's parts (65536 in
    // the short-part matcher) and the restart of its positions (every
    // second part), and pieces cut across them.
    void streams_inflate_in_both_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");  // bytes a piece, 0 for one piece
        QTest::newRow("empty") << "random" << 0 << 0;
        QTest::newRow("one byte") << "random" << 1 << 0;
        QTest::newRow("one byte repeated, short") << "same" << 3 << 0;
        QTest::newRow("one byte repeated, a match") << "same" << 259 << 0;
        QTest::newRow("one byte repeated, long") << "same" << 200000 << 0;
        QTest::newRow("text") << "text" << 100000 << 0;
        QTest::newRow("text, pieces of a byte") << "text" << 40 << 1;
        QTest::newRow("text in pieces") << "text" << 300000 << 70001;
        QTest::newRow("random, a block's symbols") << "random" << 16384 << 0;
        QTest::newRow("random, a symbol past a block") << "random" << 16385 << 0;
        QTest::newRow("random, a stored block") << "random" << 65535 << 0;
        QTest::newRow("random, a byte past a stored block") << "random" << 65536 << 0;
        QTest::newRow("random, a byte past a part") << "random" << 65537 << 0;
        QTest::newRow("random, several parts") << "random" << 300000 << 0;
        QTest::newRow("runs, up to a restart") << "runs" << 2 * 65536 << 0;
        QTest::newRow("runs, past restarts") << "runs" << 5 * 65536 + 3 << 0;
        QTest::newRow("runs in pieces across parts") << "runs" << 400000 << 65535;
        QTest::newRow("repeats at every distance") << "repeats" << 200000 << 0;
        QTest::newRow("repeats in pieces") << "repeats" << 200000 << 65537;
    }
    void streams_inflate_in_both()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, piece);
        const Bytes data = make_bytes(kind, size_t(size), unsigned(size));
        MatchDeflater whole;
        MatchDeflater short_parts(MatchDeflater::kShortestPart);
        struct Writer {
            const char *name;
            MatchDeflater *matches;
            int level;  // libdeflate's, when no matcher
        };
        for (const Writer &writer : {Writer{"ours", &whole, 0}, Writer{"ours, short parts", &short_parts, 0},
                                     Writer{"libdeflate 2", nullptr, 2}, Writer{"libdeflate 5", nullptr, 5}}) {
            if (!writer.matches && data.empty())
                continue;  // libdeflate's pieces are never empty
            PieceDeflater pieces(std::max(writer.level, 1));
            std::vector<WalkedBlock> blocks;
            const Bytes stream = framed_pieces(
                data, size_t(piece), 2,
                [&](const unsigned char *bytes, size_t count, unsigned char *out) {
                    return writer.matches ? writer.matches->deflate(bytes, count, out) : pieces.deflate(bytes, count, out);
                },
                &blocks);
            QVERIFY2(!stream.empty(), writer.name);
            QVERIFY2(!blocks.empty(), writer.name);
            check_both_inflate(stream, data);
            if (QTest::currentTestFailed())
                QFAIL(writer.name);
            if (!writer.matches)
                continue;
            for (const WalkedBlock &block : blocks)
                QVERIFY2(block.complete, writer.name);
            // Random bytes never take more than stored blocks would: per
            // block of symbols and per part at most a header's 5 bytes
            // and its padding, and the empty block that ends a piece.
            if (kind == "random") {
                const size_t pieces_count = piece ? (data.size() + size_t(piece) - 1) / size_t(piece) : 1;
                const size_t most = data.size() + 2 + kZlibEndBytes
                    + pieces_count * (6 * (data.size() / pieces_count / 16384 + data.size() / pieces_count / 65536 + 2) + 5);
                QVERIFY2(stream.size() <= most, qPrintable(QStringLiteral("%1: %2 bytes").arg(writer.name).arg(stream.size())));
            }
        }
    }

    // A run block of rows each one pixel repeated after a lead byte: the
    // kind whose bits are fewest (a few short rows static, many rows
    // dynamic), its codes complete (its lone distance code too), inflated
    // by both; rows too short for a match, rows whose last match would be
    // shorter than 3 bytes.
    void run_blocks_inflate_in_both_data()
    {
        QTest::addColumn<int>("row_bytes");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("kind");
        QTest::newRow("a short run") << 12 << 3 << 4 << int(BlockKind::Static);
        QTest::newRow("rows of one byte") << 1 << 1 << 4 << int(BlockKind::Static);
        QTest::newRow("a page of white") << 3672 << 3 << 1000 << int(BlockKind::Dynamic);
        QTest::newRow("grey, one-byte pixels") << 3000 << 1 << 300 << int(BlockKind::Dynamic);
        QTest::newRow("two-byte pixels") << 2000 << 2 << 300 << int(BlockKind::Dynamic);
        QTest::newRow("four-byte pixels") << 2000 << 4 << 300 << int(BlockKind::Dynamic);
        QTest::newRow("rows too short for a match") << 5 << 3 << 300 << int(BlockKind::Dynamic);
        QTest::newRow("a byte past a match") << 262 << 3 << 200 << int(BlockKind::Dynamic);
        QTest::newRow("two bytes past a match") << 263 << 3 << 200 << int(BlockKind::Dynamic);
    }
    void run_blocks_inflate_in_both()
    {
        QFETCH(int, row_bytes);
        QFETCH(int, period);
        QFETCH(int, rows);
        QFETCH(int, kind);
        Bytes data;
        for (int y = 0; y < rows; ++y) {
            data.push_back(1);  // the lead byte: a filter type
            for (int x = 0; x < row_bytes; ++x)
                data.push_back(static_cast<unsigned char>(200 + x % period * 17));
        }
        Bytes out(run_block_bound(size_t(row_bytes), size_t(rows)));
        BitWriter bits(out.data());
        write_run_block(bits, data.data(), size_t(row_bytes), size_t(period), size_t(rows));
        QVERIFY(bits.size() <= out.size());
        out.resize(bits.size());
        out.insert(out.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
        const std::vector<WalkedBlock> blocks = blocks_of(out.data(), out.size());
        QVERIFY(blocks.size() >= 2);
        QCOMPARE(int(blocks.front().kind), kind);
        for (const WalkedBlock &block : blocks)
            QVERIFY(block.complete);
        check_both_inflate(zlib_stream(out.data(), out.size() - sizeof kFinalBlock, data), data);
    }

    // The bits a block's codes count are the bits written, from every bit
    // offset (a stored block pads to a byte), and the kind chosen costs
    // the least: random bytes stored, a few letters static, text and one
    // byte repeated dynamic. Blocks before it (static, of no literal or
    // of one 9-bit literal) bring it to each offset; all inflate in both.
    void counted_bits_are_written_bits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("random bytes") << "random" << 3000 << int(BlockKind::Stored);
        QTest::newRow("random bytes past a stored block") << "random" << 70000 << int(BlockKind::Stored);
        QTest::newRow("a few letters") << "text" << 12 << int(BlockKind::Static);
        QTest::newRow("text") << "text" << 20000 << int(BlockKind::Dynamic);
        QTest::newRow("one byte repeated") << "same" << 1000 << int(BlockKind::Dynamic);
    }
    void counted_bits_are_written_bits()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, expected);
        const Bytes data = make_bytes(kind, size_t(size), 7);
        for (int empty_blocks = 0; empty_blocks < 4; ++empty_blocks) {
            for (const bool literal_block : {false, true}) {
                Bytes out(2 * data.size() + 1024);
                BitWriter bits(out.data());
                Bytes expected_bytes;
                // Blocks of the literal 0x90 (9 bits) or of none: static, by their costs.
                auto lead_block = [&](bool with_literal) {
                    SymbolCounts counts;
                    if (with_literal)
                        counts.literal(0x90);
                    const BlockCodes codes(counts, with_literal ? 1 : 0, bits.bits());
                    QCOMPARE(int(codes.kind()), int(BlockKind::Static));
                    codes.write_header(bits);
                    if (with_literal) {
                        codes.literal(bits, 0x90);
                        expected_bytes.push_back(0x90);
                    }
                    codes.end(bits);
                };
                for (int i = 0; i < empty_blocks; ++i)
                    lead_block(false);
                if (literal_block)
                    lead_block(true);

                SymbolCounts counts;
                for (const unsigned char byte : data)
                    counts.literal(byte);
                const uint64_t from = bits.bits();
                const BlockCodes codes(counts, data.size(), from);
                QCOMPARE(int(codes.kind()), expected);
                for (const BlockKind other : {BlockKind::Stored, BlockKind::Static, BlockKind::Dynamic})
                    QVERIFY(codes.bits() <= codes.bits(other));
                if (codes.kind() == BlockKind::Stored) {
                    bits.stored(data.data(), data.size(), false);
                } else {
                    codes.write_header(bits);
                    for (const unsigned char byte : data)
                        codes.literal(bits, byte);
                    codes.end(bits);
                }
                QCOMPARE(bits.bits() - from, codes.bits());
                bits.end_on_byte();
                expected_bytes.insert(expected_bytes.end(), data.begin(), data.end());
                check_both_inflate(zlib_stream(out.data(), bits.size(), expected_bytes), expected_bytes);
            }
        }
    }

    // A code of one used symbol, or none, is complete all the same: a
    // second symbol of length 1 beside it, the lone one still coded.
    void codes_of_one_symbol_are_complete_data()
    {
        QTest::addColumn<int>("symbols");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("used");  // -1 for none
        QTest::newRow("code lengths' code, symbol 0") << 19 << 7 << 0;
        QTest::newRow("code lengths' code, symbol 18") << 19 << 7 << 18;
        QTest::newRow("distances, none used") << 30 << 15 << -1;
        QTest::newRow("distances, a pixel back") << 30 << 15 << 2;
        QTest::newRow("literals, the end code only") << 286 << 15 << 256;
    }
    void codes_of_one_symbol_are_complete()
    {
        QFETCH(int, symbols);
        QFETCH(int, limit);
        QFETCH(int, used);
        std::vector<uint32_t> counts(size_t(symbols), 0);
        if (used >= 0)
            counts[size_t(used)] = 1000;
        std::vector<uint8_t> lengths(counts.size(), 99);
        code_lengths(counts.data(), unsigned(symbols), unsigned(limit), lengths.data());
        uint64_t filled = 0;
        int coded = 0;
        for (const uint8_t length : lengths) {
            QVERIFY(length <= limit);
            coded += length > 0;
            if (length)
                filled += uint64_t(1) << (limit - length);
        }
        QCOMPARE(filled, uint64_t(1) << limit);
        QCOMPARE(coded, 2);
        if (used >= 0)
            QCOMPARE(int(lengths[size_t(used)]), 1);
    }
};

QTEST_APPLESS_MAIN(TestDeflate)
#include "test_deflate.moc"
