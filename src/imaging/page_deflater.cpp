#include "page_deflater.h"

#include "deflate_codes.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "scratch_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <vector>

namespace {

// igzip's ratio (raw / packed) on a sample of the page: above kPlainRatio the page
// is text, a table or flat colour; below kNoiseRatio a photo or a scan that
// hardly compresses. BENCHMARKS.md has the ratios of each kind.
constexpr double kPlainRatio = 12;
constexpr double kNoiseRatio = 6;
// A piece of a long image between kNoiseRatio and this is a photo: there
// igzip makes about an eighth more bytes than libdeflate at level 2 in a
// fifth of its time. Above it, figures among text, igzip makes a quarter more.
constexpr double kPhotoRatio = 9;
// No strip of a photo has this share of its rows plain (white or flat colour);
// most strips of text have more, and are not sampled: the sample would cost a
// tenth of a long book's deflate.
constexpr double kPhotoPlainShare = 0.4;
// The sample: kSampleRows rows of every kSampleEvery.
constexpr size_t kSampleRows = 16;
constexpr size_t kSampleEvery = 128;
// How igzip ends what it makes: a whole zlib stream, a bare deflate
// stream, or a piece of a longer one (byte-aligned, not the last block).
enum class Wrap { Zlib, Raw, Piece };

// Fewer plain rows than this stay in the piece around them: their own block
// would cost more than the piece's matches over them.
constexpr size_t kRunRows = 4;

// The match lengths that copy `bytes` bytes a pixel back: 258 at a time,
// none shorter than 3 (at most bytes / 258 + 2 of them); fewer than 3 bytes
// are written as literals instead.
void run_lengths(size_t bytes, unsigned *lengths, size_t &count)
{
    count = 0;
    if (bytes < 3)
        return;
    while (bytes) {
        unsigned length = bytes >= 258 ? 258 : unsigned(bytes);
        if (bytes > 258 && bytes - 258 < 3)
            length = unsigned(bytes - 3);
        lengths[count++] = length;
        bytes -= length;
    }
}

// The most a run block of `rows` rows of row_bytes bytes can take: its
// header, and per row up to seven literals and the matches, each at its
// longest code.
size_t run_block_bound(size_t row_bytes, size_t rows)
{
    const size_t matches = row_bytes / 258 + 2;
    return 600 + rows * ((7 * 15 + matches * 21) / 8 + 1);
}

// One dynamic block of `rows` copies of `row` (its filter byte, then one
// pixel of `period` bytes repeated over row_bytes): literals for the filter
// byte and the first pixel, then matches at the distance of a pixel (or
// literals, on rows too short for a match). It ends byte-aligned.
void write_run_block(BitWriter &out, const unsigned char *row, size_t row_bytes, size_t period, size_t rows)
{
    const size_t head = std::min(row_bytes, period);
    const size_t copied = row_bytes - head;
    const size_t literals = 1 + (copied < 3 ? row_bytes : head);
    std::vector<unsigned> row_lengths(copied / 258 + 2);
    size_t length_count = 0;
    run_lengths(copied, row_lengths.data(), length_count);

    uint32_t counts[kLiteralCodes] = {};
    for (size_t i = 0; i < literals; ++i)
        counts[row[i]] += uint32_t(rows);
    counts[256] = 1;
    for (size_t i = 0; i < length_count; ++i)
        counts[257 + kLengthSymbol.of[row_lengths[i]]] += uint32_t(rows);
    // 286 literal/length codes, then `period` distance codes of which only
    // the last, the distance of a pixel, is used.
    const unsigned distance_count = unsigned(std::max<size_t>(period, 1));
    uint8_t lengths[kLiteralCodes];
    code_lengths(counts, kLiteralCodes, 15, lengths);
    uint8_t distance_lengths[4] = {};
    distance_lengths[distance_count - 1] = 1;
    uint16_t codes[kLiteralCodes] = {};
    canonical_codes(lengths, kLiteralCodes, codes);
    write_dynamic_header(out, lengths, kLiteralCodes, distance_lengths, distance_count);

    // Every row is the same codes: worked out once.
    struct Bits {
        uint32_t bits;
        unsigned count;
    };
    std::vector<Bits> row_bits;
    for (size_t i = 0; i < literals; ++i)
        row_bits.push_back({codes[row[i]], lengths[row[i]]});
    for (size_t i = 0; i < length_count; ++i) {
        const unsigned length = row_lengths[i];
        const unsigned symbol = kLengthSymbol.of[length];
        const unsigned code_length = lengths[257 + symbol];
        // The length's code, its extra bits, then the one distance code (one bit, 0).
        row_bits.push_back({codes[257 + symbol] | (length - kLengthBase[symbol]) << code_length,
                            code_length + kLengthExtra[symbol] + 1});
    }
    for (size_t r = 0; r < rows; ++r)
        for (const Bits &entry : row_bits)
            out.put(entry.bits, entry.count);
    out.put(codes[256], lengths[256]);
    out.end_on_byte();
}

// After its filter byte, the row is one pixel of `period` bytes repeated.
bool plain_row(const unsigned char *row, size_t row_bytes, size_t period)
{
    return row_bytes <= period || std::memcmp(row + 1, row + 1 + period, row_bytes - period) == 0;
}

struct Segment {
    size_t first;
    size_t rows;
    bool run;
};

// The blocks of run_deflate_blocks written into out from offset `before`,
// with `after` bytes of room left behind them; gives where they end, or 0.
template <class Pieces>
size_t write_runs(Pieces &pieces, const unsigned char *rows, size_t row_bytes, size_t pixel_bytes,
                  size_t height, ScratchBuffer &out, size_t before, size_t after)
{
    const size_t stride = row_bytes + 1;
    // A match reaches a pixel back without extra bits up to 4 bytes; wider
    // pixels count as plain only when all their bytes are the same.
    if (pixel_bytes < 1 || pixel_bytes > 4)
        pixel_bytes = 1;
    std::vector<Segment> segments;
    size_t bound = before + after;
    size_t start = 0;  // of the piece being gathered
    auto close_piece = [&](size_t end) {
        if (end > start) {
            segments.push_back({start, end - start, false});
            bound += pieces.bound(stride * (end - start));
        }
    };
    for (size_t y = 0; y < height;) {
        const unsigned char *row = rows + stride * y;
        if (!plain_row(row, row_bytes, pixel_bytes)) {
            ++y;
            continue;
        }
        size_t end = y + 1;
        while (end < height && std::memcmp(rows + stride * end, row, stride) == 0)
            ++end;
        if (end - y >= kRunRows && row_bytes > 0) {
            close_piece(y);
            segments.push_back({y, end - y, true});
            bound += run_block_bound(row_bytes, end - y);
            start = end;
        }
        y = end;
    }
    close_piece(height);
    unsigned char *data = out.reserve(bound);
    if (!data)
        return 0;
    size_t at = before;
    for (const Segment &segment : segments) {
        const unsigned char *first = rows + stride * segment.first;
        if (segment.run) {
            BitWriter bits(data + at);
            write_run_block(bits, first, row_bytes, pixel_bytes, segment.rows);
            at += bits.size();
        } else {
            const size_t packed = pieces.deflate(first, stride * segment.rows, data + at);
            if (!packed)
                return 0;
            at += packed;
        }
    }
    return at;
}

}  // namespace

template <class Pieces>
size_t run_deflate_blocks(Pieces &pieces, const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                          ScratchBuffer &out)
{
    return write_runs(pieces, rows, row_bytes, pixel_bytes, height, out, 0, 0);
}

template <class Pieces>
size_t run_deflate(Pieces &pieces, const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                   ScratchBuffer &out)
{
    // The zlib header before the blocks; the final block and the check value after them.
    size_t at = write_runs(pieces, rows, row_bytes, pixel_bytes, height, out, 2, sizeof kFinalBlock + 4);
    if (!at)
        return 0;
    unsigned char *data = out.data();
    data[0] = 0x78;  // deflate, 32 KiB window
    data[1] = 0x5e;  // a check of the two bytes, level "default"
    std::memcpy(data + at, kFinalBlock, sizeof kFinalBlock);
    at += sizeof kFinalBlock;
    const uint32_t check = libdeflate_adler32(1, rows, (row_bytes + 1) * height);
    for (int shift = 24; shift >= 0; shift -= 8)
        data[at++] = uint8_t(check >> shift);
    return at;
}

template size_t run_deflate_blocks(PieceDeflater &, const unsigned char *, size_t, size_t, size_t, ScratchBuffer &);
template size_t run_deflate_blocks(MatchDeflater &, const unsigned char *, size_t, size_t, size_t, ScratchBuffer &);
template size_t run_deflate(PieceDeflater &, const unsigned char *, size_t, size_t, size_t, ScratchBuffer &);
template size_t run_deflate(MatchDeflater &, const unsigned char *, size_t, size_t, size_t, ScratchBuffer &);

struct PageDeflater::State {
    explicit State(int level) : level(level), pieces(level) {}
    ~State() { libdeflate_free_compressor(noise); }

    int level;
    isal_zstream stream;
    ScratchBuffer level_buffer{false};
    ScratchBuffer stream_out{false};  // written only as far as the stream goes
    libdeflate_compressor *noise = nullptr;
    PieceDeflater pieces;
    MatchDeflater matches;

    // igzip at its fastest level: size bytes of data wrapped as asked; its
    // size, or 0 when it could not be made.
    size_t igzip(const unsigned char *data, size_t size, Wrap wrap)
    {
        // The stateless call wants room for the whole stream: stored blocks at worst.
        const size_t room = size + size / 16 + 1024;
        if (!stream_out.reserve(room) || !level_buffer.reserve(ISAL_DEF_LVL1_DEFAULT))
            return 0;
        isal_deflate_stateless_init(&stream);
        stream.level = 1;
        stream.level_buf = level_buffer.data();
        stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        stream.gzip_flag = wrap == Wrap::Zlib ? IGZIP_ZLIB : IGZIP_DEFLATE;
        stream.end_of_stream = wrap != Wrap::Piece;
        stream.flush = wrap == Wrap::Piece ? FULL_FLUSH : NO_FLUSH;
        stream.next_in = const_cast<unsigned char *>(data);
        stream.avail_in = static_cast<uint32_t>(size);
        stream.next_out = stream_out.data();
        stream.avail_out = static_cast<uint32_t>(room);
        return isal_deflate_stateless(&stream) == COMP_OK ? stream.total_out : 0;
    }

    // igzip's ratio (raw / packed) on bands of rows spread over them; 0 when
    // it could not be measured.
    double sample_ratio(const unsigned char *rows, size_t stride, size_t height)
    {
        size_t sampled = 0;
        size_t packed = 0;
        for (size_t y = 0; y < height; y += kSampleEvery) {
            const size_t rows_taken = std::min(kSampleRows, height - y);
            sampled += stride * rows_taken;
            packed += igzip(rows + stride * y, stride * rows_taken, Wrap::Raw);
        }
        return packed ? double(sampled) / double(packed) : 0.0;
    }
};

PageDeflater::PageDeflater(int level) : state_(std::make_unique<State>(level)) {}

PageDeflater::~PageDeflater() = default;

const unsigned char *PageDeflater::deflate(const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                                          size_t &size)
{
    State &s = *state_;
    const size_t raw = (row_bytes + 1) * height;
    const double ratio = s.sample_ratio(rows, row_bytes + 1, height);
    size = 0;
    if (ratio >= kPlainRatio) {
        size = run_deflate(s.matches, rows, row_bytes, pixel_bytes, height, s.stream_out);
    } else if (ratio > 0 && ratio <= kNoiseRatio) {
        if (!s.noise)
            s.noise = libdeflate_alloc_compressor(s.level);
        if (s.noise && s.stream_out.reserve(libdeflate_zlib_compress_bound(s.noise, raw)))
            size = libdeflate_zlib_compress(s.noise, rows, raw, s.stream_out.data(), s.stream_out.size());
    }
    if (!size)
        size = s.igzip(rows, raw, Wrap::Zlib);
    return size ? s.stream_out.data() : nullptr;
}

const unsigned char *PageDeflater::deflate_piece(const unsigned char *rows, size_t row_bytes, size_t pixel_bytes,
                                                size_t height, size_t &size)
{
    State &s = *state_;
    size = 0;
    // Only a strip with few plain rows can be a photo.
    size_t plain = 0;
    for (size_t y = 0; y < height; ++y)
        plain += plain_row(rows + (row_bytes + 1) * y, row_bytes, pixel_bytes);
    const double ratio = plain < height * kPhotoPlainShare ? s.sample_ratio(rows, row_bytes + 1, height) : 0.0;
    if (ratio > kNoiseRatio && ratio < kPhotoRatio)
        size = s.igzip(rows, (row_bytes + 1) * height, Wrap::Piece);
    else if (ratio > 0 && ratio <= kNoiseRatio && s.pieces.ready())
        size = run_deflate_blocks(s.pieces, rows, row_bytes, pixel_bytes, height, s.stream_out);
    if (!size)
        size = run_deflate_blocks(s.matches, rows, row_bytes, pixel_bytes, height, s.stream_out);
    return size ? s.stream_out.data() : nullptr;
}

void PageDeflater::trim(size_t bytes)
{
    if (state_->stream_out.size() > bytes)
        state_->stream_out.release();
}
