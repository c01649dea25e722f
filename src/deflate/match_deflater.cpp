#include "match_deflater.h"

#include "block_writer.h"

#include <algorithm>

namespace {

// Candidates tried for each match: more make pages of text hardly smaller
// and much slower. The search goes on to the longest match it can reach, as
// ending a run of white where the row above ends its own saves the most.
constexpr int kDepth = 6;
constexpr unsigned kLongestMatch = MatchFinder::kLongestMatch;
// A match longer than this puts only its last kTail positions into the
// chains: inside a run of white there is nothing new to find.
constexpr unsigned kInsertAll = 16;
constexpr size_t kTail = 4;
// Symbols a block holds before its codes are made afresh.
constexpr size_t kBlockSymbols = 16384;
// A symbol is a literal byte, or kMatch | length << 16 | distance.
constexpr uint32_t kMatch = 0x80000000u;

}  // namespace

struct MatchDeflater::Encoder {
    const unsigned char *data;
    size_t size;
    MatchFinder &finder;
    std::vector<uint32_t> &symbols;
    BitWriter &out;
    SymbolCounts counts;
    size_t block_start = 0;

    void literal(unsigned char byte)
    {
        symbols.push_back(byte);
        counts.literal(byte);
    }

    void match(unsigned length, unsigned distance)
    {
        symbols.push_back(kMatch | length << 16 | distance);
        counts.match(length, distance);
    }

    // The symbols since block_start as one block of the cheapest kind.
    void write_block(size_t end)
    {
        if (symbols.empty())
            return;
        const size_t bytes = end - block_start;
        const BlockCodes codes(counts, bytes, out.bits());
        if (codes.kind() == BlockKind::Stored) {
            out.stored(data + block_start, bytes, false);
        } else {
            codes.write_header(out);
            for (const uint32_t symbol : symbols) {
                if (symbol & kMatch)
                    codes.match(out, (symbol >> 16) & 0x1ff, symbol & 0xffff);
                else
                    codes.literal(out, static_cast<unsigned char>(symbol));
            }
            codes.end(out);
        }
        symbols.clear();
        counts = SymbolCounts();
        block_start = end;
    }

    void run()
    {
        size_t i = 0;
        while (i < size) {
            if (symbols.size() >= kBlockSymbols)
                write_block(i);
            if (i + 4 > size) {
                literal(data[i++]);
                continue;
            }
            unsigned distance = 0;
            unsigned length = finder.longest(i, 2, kDepth, distance);
            size_t inserted = i + 1;
            if (!length) {
                literal(data[i++]);
                continue;
            }
            // Lazily: a longer match one byte on is worth a literal.
            while (length < kLongestMatch && i + 5 <= size) {
                unsigned next_distance = 0;
                const unsigned next = finder.longest(i + 1, length, kDepth, next_distance);
                inserted = i + 2;
                if (!next)
                    break;
                literal(data[i++]);
                length = next;
                distance = next_distance;
            }
            match(length, distance);
            const size_t end = i + length;
            size_t from = inserted;
            if (length > kInsertAll)
                from = std::max(from, end - kTail);
            for (size_t j = from; j < end && j + 4 <= size; ++j)
                finder.insert(j);
            i = end;
        }
        write_block(size);
    }
};

MatchDeflater::MatchDeflater(size_t part) : part_(std::max(part, kShortestPart)), finder_(2 * part_ + MatchFinder::kWindow)
{
    // A block is written once it holds kBlockSymbols; the step that gets it
    // there adds at most a literal for each length a lazy match can grow by,
    // and the match. So deflate() never allocates, and nothing it leaves
    // half done can throw.
    symbols_.reserve(kBlockSymbols + kLongestMatch);
}

size_t MatchDeflater::bound(size_t size)
{
    // At worst every block and every part is stored: its header and lengths.
    return size + 6 * (size / 65535 + size / kBlockSymbols + size / kShortestPart + 4) + 16;
}

size_t MatchDeflater::deflate(const unsigned char *data, size_t size, unsigned char *out)
{
    BitWriter bits(out);
    for (size_t at = 0; at < size;) {
        const size_t part = std::min(size - at, part_);
        finder_.start(data + at, part);
        Encoder encoder{data + at, part, finder_, symbols_, bits, SymbolCounts(), 0};
        encoder.run();
        finder_.finish();
        at += part;
    }
    bits.end_on_byte();
    return bits.size();
}
