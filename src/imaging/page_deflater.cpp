#include "page_deflater.h"

#include "block_writer.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "scratch_buffer.h"
#include "zlib_frame.h"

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
    const size_t at = write_runs(pieces, rows, row_bytes, pixel_bytes, height, out, sizeof kZlibHeader, kZlibEndBytes);
    if (!at)
        return 0;
    std::memcpy(out.data(), kZlibHeader, sizeof kZlibHeader);
    write_zlib_end(out.data() + at, adler32_of(rows, (row_bytes + 1) * height));
    return at + kZlibEndBytes;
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
