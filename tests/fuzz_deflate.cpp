// Our deflate fed random and structured bytes in process: every stream,
// whole or of pieces, must inflate to its input in zlib and in libdeflate.
#include "fuzz_inputs.h"

#include "block_walk.h"
#include "block_writer.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "page_deflater.h"
#include "zlib_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The edges of every part: a block's symbols, a stored block, the
// short-part matcher's part, the restart of its positions (after a part,
// a window and a part), a match's longest.
const size_t kEdges[] = {0, 1, 2, 3, 4, 5, 257, 258, 259, 260, 261, 16383, 16384, 16385, 32768, 32769, 65534,
                         65535, 65536, 65537, 98304, 131072, 163840, 163841, 196608, 229376};

Bytes make_input(std::mt19937_64 &rng, size_t size)
{
    Bytes data(size);
    size_t at = 0;
    while (at < size) {
        const size_t take = std::min<size_t>(size - at, 1 + rng() % (size < 64 ? size : size / 2 + 1));
        switch (rng() % 5) {
        case 0:  // noise
            for (size_t i = 0; i < take; ++i)
                data[at + i] = static_cast<unsigned char>(rng());
            break;
        case 1:  // a run of one byte
            std::fill_n(data.begin() + long(at), take, static_cast<unsigned char>(rng()));
            break;
        case 2: {  // text of a few letters
            for (size_t i = 0; i < take; ++i)
                data[at + i] = static_cast<unsigned char>(rng() % 7 ? 'a' + rng() % 6 : ' ');
            break;
        }
        default: {  // a repeat of what came before, at any distance of the window
            const size_t distance = 1 + rng() % std::min<size_t>(at ? at : 1, 32768 + (rng() % 3 == 0 ? 1000 : 0));
            for (size_t i = 0; i < take; ++i)
                data[at + i] = at + i >= distance ? data[at + i - distance] : static_cast<unsigned char>(rng());
            break;
        }
        }
        at += take;
    }
    return data;
}

// zlib and libdeflate both give back exactly `expected` from the zlib stream.
bool inflates_in_both(const Bytes &stream, const Bytes &expected, const char *&which)
{
    Bytes out(expected.size() + 1);
    uLongf length = uLongf(out.size());
    which = "zlib";
    if (uncompress(out.data(), &length, stream.data(), uLong(stream.size())) != Z_OK || length != expected.size()
        || !std::equal(expected.begin(), expected.end(), out.begin()))
        return false;
    which = "libdeflate";
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    size_t actual = 0;
    const bool same = inflater
        && libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), out.data(), out.size(), &actual)
            == LIBDEFLATE_SUCCESS
        && actual == expected.size() && std::equal(expected.begin(), expected.end(), out.begin());
    libdeflate_free_decompressor(inflater);
    return same;
}

struct Framer {
    Bytes stream{kZlibHeader, kZlibHeader + sizeof kZlibHeader};
    uint32_t adler = 1;

    void piece(const unsigned char *packed, size_t size, const unsigned char *raw, size_t raw_size)
    {
        stream.insert(stream.end(), packed, packed + size);
        adler = adler32_joined(adler, adler32_of(raw, raw_size), raw_size);
    }
    const Bytes &close()
    {
        unsigned char end[kZlibEndBytes];
        write_zlib_end(end, adler);
        stream.insert(stream.end(), end, end + kZlibEndBytes);
        return stream;
    }
};

// Rows of a page as the PNG writers give them: a filter byte, then a plain
// row (one pixel repeated), a copy of the row above, or new bytes.
Bytes make_rows(std::mt19937_64 &rng, size_t row_bytes, size_t pixel_bytes, size_t height)
{
    Bytes rows((row_bytes + 1) * height);
    for (size_t y = 0; y < height; ++y) {
        unsigned char *row = rows.data() + (row_bytes + 1) * y;
        const unsigned kind = unsigned(rng() % 4);
        row[0] = static_cast<unsigned char>(rng() % 5);
        if (kind == 0 && y > 0) {
            std::memcpy(row, row - (row_bytes + 1), row_bytes + 1);
        } else if (kind <= 1) {
            const Bytes pixel = make_input(rng, pixel_bytes);
            for (size_t x = 0; x < row_bytes; ++x)
                row[1 + x] = pixel[x % pixel_bytes];
        } else {
            const Bytes bytes = make_input(rng, row_bytes);
            std::copy(bytes.begin(), bytes.end(), row + 1);
        }
    }
    return rows;
}

}  // namespace

int fuzz_deflate(int runs, std::uint64_t seed)
{
    int faults = 0;
    // Kept from run to run, as a thread keeps them: the short-part matcher
    // restarts its positions in the middle of later inputs.
    MatchDeflater short_parts(MatchDeflater::kShortestPart);
    MatchDeflater whole;
    PageDeflater pages(2);
    auto fault = [&](std::uint64_t run_seed, const char *writer, const char *which, size_t size) {
        ++faults;
        std::printf("FAULT deflate seed %llu: %s, %zu bytes, not given back by %s\n  again:  fuzz_jobs --deflate 1 %llu\n",
                    static_cast<unsigned long long>(run_seed), writer, size, which,
                    static_cast<unsigned long long>(run_seed));
        std::fflush(stdout);
    };
    for (int i = 0; i < runs; ++i) {
        const std::uint64_t run_seed = seed + std::uint64_t(i);
        std::mt19937_64 rng(run_seed);
        const size_t edge = kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
        const size_t size = rng() % 4 ? edge + rng() % 3 - std::min<size_t>(edge, 1) : rng() % 400000;
        const Bytes data = make_input(rng, size);
        const char *which = "";

        // Pieces cut anywhere, each by a writer of its own.
        PieceDeflater libdeflate(int(1 + rng() % 12));
        const int writer = int(rng() % 3);
        Framer pieces;
        for (size_t at = 0; at < size || (size == 0 && at == 0 && writer != 2);) {
            const size_t take = std::min(size - at, rng() % 2 ? size : 1 + rng() % 100000);
            Bytes out(MatchDeflater::bound(take) + libdeflate.bound(take));
            const size_t packed = writer == 0 ? short_parts.deflate(data.data() + at, take, out.data())
                : writer == 1                 ? whole.deflate(data.data() + at, take, out.data())
                                              : libdeflate.deflate(data.data() + at, take, out.data());
            pieces.piece(out.data(), packed, data.data() + at, take);
            // Our own codes are complete, in every block.
            bool complete = true;
            Bytes closed(out.begin(), out.begin() + long(packed));
            closed.insert(closed.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
            if (writer != 2
                && (!walk_blocks(closed.data(), closed.size(), [&](const WalkedBlock &b) { complete &= b.complete; })
                    || !complete))
                fault(run_seed, writer ? "our matcher" : "our matcher, short parts", "a complete code", take);
            at += take;
            if (!take)
                break;
        }
        static const char *const names[] = {"our matcher, short parts", "our matcher", "libdeflate's pieces"};
        if (!inflates_in_both(pieces.close(), data, which))
            fault(run_seed, names[writer], which, size);

        // Run blocks of any row and pattern.
        const size_t row_bytes = rng() % 3 ? rng() % 600 : rng() % 5;
        const size_t period = 1 + rng() % 4;
        const size_t run_rows = 1 + rng() % 300;
        Bytes run;
        const Bytes pattern = make_input(rng, period + 1);
        for (size_t y = 0; y < run_rows; ++y)
            for (size_t x = 0; x <= row_bytes; ++x)
                run.push_back(x ? pattern[1 + (x - 1) % period] : pattern[0]);
        Bytes block(run_block_bound(row_bytes, run_rows));
        BitWriter bits(block.data());
        write_run_block(bits, run.data(), row_bytes, period, run_rows);
        Framer runs_frame;
        runs_frame.piece(block.data(), bits.size(), run.data(), run.size());
        if (!inflates_in_both(runs_frame.close(), run, which))
            fault(run_seed, "a run block", which, run.size());

        // A page's rows through the page deflater, whole and as a piece.
        const size_t page_row = 1 + rng() % 3000;
        const size_t pixel = 1 + rng() % 4;
        const size_t height = 1 + rng() % std::max<size_t>(1, 600000 / page_row);
        const Bytes rows = make_rows(rng, page_row, pixel, height);
        size_t packed = 0;
        const unsigned char *page = pages.deflate(rows.data(), page_row, pixel, height, packed);
        if (!page || !inflates_in_both(Bytes(page, page + packed), rows, which))
            fault(run_seed, "a page", page ? which : "the page deflater", rows.size());
        const unsigned char *strip = pages.deflate_piece(rows.data(), page_row, pixel, height, packed);
        Framer strips;
        if (strip)
            strips.piece(strip, packed, rows.data(), rows.size());
        if (!strip || !inflates_in_both(strips.close(), rows, which))
            fault(run_seed, "a long image's strip", strip ? which : "the page deflater", rows.size());
    }
    std::printf("%d deflate runs from seed %llu: %d faults\n", runs, static_cast<unsigned long long>(seed), faults);
    return faults ? 1 : 0;
}
