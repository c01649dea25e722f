#include "match_deflater.h"

#include "deflate_codes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kWindow = 32768;
constexpr unsigned kHashBits = 15;
// Candidates tried for each match: more make pages of text hardly smaller
// and much slower. The search goes on to the longest match it can reach, as
// ending a run of white where the row above ends its own saves the most.
constexpr int kDepth = 6;
constexpr unsigned kLongestMatch = 258;
// A match longer than this puts only its last kTail positions into the
// chains: inside a run of white there is nothing new to find.
constexpr unsigned kInsertAll = 16;
constexpr size_t kTail = 4;
// Symbols a block holds before its codes are made afresh.
constexpr size_t kBlockSymbols = 16384;
// A piece longer than kPart is deflated in parts, each without the history
// of the one before; positions count on to kPositions, then the chains start
// again. Both far from overflow, and cheap: a window's history lost every
// 32 MiB, the chains' heads cleared every 64 MiB (a chain is only ever
// followed from its head, so older links are never reached).
constexpr size_t kPart = size_t(1) << 25;
constexpr size_t kPositions = size_t(1) << 26;
constexpr int32_t kNowhere = INT32_MIN / 2;
// A symbol is a literal byte, or kMatch | length << 16 | distance.
constexpr uint32_t kMatch = 0x80000000u;

inline uint32_t load32(const unsigned char *at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

inline uint32_t first3(const unsigned char *at)
{
    return load32(at) & 0xffffffu;
}

inline uint32_t hash3(const unsigned char *at)
{
    return (first3(at) * 0x9E3779B1u) >> (32 - kHashBits);
}

// Bytes a and b have alike from the start, up to max.
inline unsigned match_length(const unsigned char *a, const unsigned char *b, unsigned max)
{
    unsigned length = 0;
    while (length + 8 <= max) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y)
            return length + unsigned(__builtin_ctzll(x ^ y) >> 3);
        length += 8;
    }
    while (length < max && a[length] == b[length])
        ++length;
    return length;
}

}  // namespace

struct MatchDeflater::Encoder {
    const unsigned char *data;
    size_t size;
    int32_t origin;  // the position of data[0]
    int32_t *heads;
    int32_t *previous;
    std::vector<uint32_t> &symbols;
    BitWriter &out;
    uint32_t literal_counts[kLiteralCodes] = {};
    uint32_t distance_counts[kDistanceCodes] = {};
    size_t block_start = 0;

    void literal(unsigned char byte)
    {
        symbols.push_back(byte);
        ++literal_counts[byte];
    }

    void match(unsigned length, unsigned distance)
    {
        symbols.push_back(kMatch | length << 16 | distance);
        ++literal_counts[257 + kLengthSymbol.of[length]];
        ++distance_counts[distance_symbol(distance)];
    }

    void insert(size_t i)
    {
        const uint32_t hash = hash3(data + i);
        previous[(size_t(origin) + i) % kWindow] = heads[hash];
        heads[hash] = origin + int32_t(i);
    }

    // Puts i into the chains and gives the longest match there longer than
    // `beaten` (and its distance), or 0. Needs 4 bytes from i.
    unsigned longest(size_t i, unsigned beaten, unsigned &distance)
    {
        const unsigned char *here = data + i;
        const int32_t position = origin + int32_t(i);
        const uint32_t hash = hash3(here);
        int32_t candidate = heads[hash];
        previous[size_t(position) % kWindow] = candidate;
        heads[hash] = position;
        const unsigned longest_possible = unsigned(std::min<size_t>(kLongestMatch, size - i));
        if (beaten >= longest_possible)
            return 0;
        // A candidate a whole window back shares its chain slot with i.
        const int32_t too_far = position - int32_t(kWindow);
        const uint32_t first = first3(here);
        unsigned best = beaten;
        for (int tries = kDepth; tries > 0 && candidate > too_far; --tries) {
            const unsigned char *there = data + (candidate - origin);
            if (there[best] == here[best] && first3(there) == first) {
                const unsigned length = match_length(here, there, longest_possible);
                if (length > best) {
                    best = length;
                    distance = unsigned(position - candidate);
                    if (length == longest_possible)
                        break;
                }
            }
            candidate = previous[size_t(candidate) % kWindow];
        }
        return best > beaten ? best : 0;
    }

    // The symbols since block_start as a dynamic block, or the bytes to
    // `end` as stored ones where that is smaller.
    void write_block(size_t end)
    {
        if (symbols.empty())
            return;
        literal_counts[256] = 1;
        uint8_t literal_lengths[kLiteralCodes];
        uint8_t distance_lengths[kDistanceCodes];
        code_lengths(literal_counts, kLiteralCodes, 15, literal_lengths);
        code_lengths(distance_counts, kDistanceCodes, 15, distance_lengths);
        unsigned literal_count = kLiteralCodes;
        while (literal_count > 257 && !literal_lengths[literal_count - 1])
            --literal_count;
        unsigned distance_count = kDistanceCodes;
        while (distance_count > 1 && !distance_lengths[distance_count - 1])
            --distance_count;
        if (!distance_lengths[0] && distance_count == 1)
            distance_lengths[0] = 1;  // a block without matches still has a distance code

        uint64_t bits = dynamic_header_bound(literal_count + distance_count);
        for (unsigned s = 0; s < kLiteralCodes; ++s)
            bits += uint64_t(literal_counts[s]) * (literal_lengths[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
        for (unsigned s = 0; s < kDistanceCodes; ++s)
            bits += uint64_t(distance_counts[s]) * (distance_lengths[s] + kDistanceExtra[s]);
        const size_t bytes = end - block_start;
        if (bits > 8 * (bytes + 5 * (bytes / 65535 + 1)) + 8) {
            out.stored(data + block_start, bytes, false);
        } else {
            uint16_t literal_codes[kLiteralCodes] = {};
            uint16_t distance_codes[kDistanceCodes] = {};
            canonical_codes(literal_lengths, kLiteralCodes, literal_codes);
            canonical_codes(distance_lengths, kDistanceCodes, distance_codes);
            write_dynamic_header(out, literal_lengths, literal_count, distance_lengths, distance_count);
            for (const uint32_t symbol : symbols) {
                if (!(symbol & kMatch)) {
                    out.put(literal_codes[symbol], literal_lengths[symbol]);
                    continue;
                }
                const unsigned length = (symbol >> 16) & 0x1ff;
                const unsigned distance = symbol & 0xffff;
                const unsigned ls = kLengthSymbol.of[length];
                const unsigned length_bits = literal_lengths[257 + ls];
                out.put(literal_codes[257 + ls] | uint32_t(length - kLengthBase[ls]) << length_bits,
                        length_bits + kLengthExtra[ls]);
                const unsigned ds = distance_symbol(distance);
                const uint32_t extra = (distance - 1) & ((1u << kDistanceExtra[ds]) - 1);
                out.put(distance_codes[ds] | extra << distance_lengths[ds], distance_lengths[ds] + kDistanceExtra[ds]);
            }
            out.put(literal_codes[256], literal_lengths[256]);
        }
        symbols.clear();
        std::memset(literal_counts, 0, sizeof literal_counts);
        std::memset(distance_counts, 0, sizeof distance_counts);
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
            unsigned length = longest(i, 2, distance);
            size_t inserted = i + 1;
            if (!length) {
                literal(data[i++]);
                continue;
            }
            // Lazily: a longer match one byte on is worth a literal.
            while (length < kLongestMatch && i + 5 <= size) {
                unsigned next_distance = 0;
                const unsigned next = longest(i + 1, length, next_distance);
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
                insert(j);
            i = end;
        }
        write_block(size);
    }
};

MatchDeflater::MatchDeflater() : heads_(size_t(1) << kHashBits, kNowhere), previous_(kWindow, kNowhere)
{
    // A block is written once it holds kBlockSymbols; the step that gets it
    // there adds at most a literal for each length a lazy match can grow by,
    // and the match. So deflate() never allocates, and nothing it leaves
    // half done can throw.
    symbols_.reserve(kBlockSymbols + kLongestMatch);
}

size_t MatchDeflater::bound(size_t size)
{
    return size + 6 * (size / 65535 + size / kBlockSymbols + size / kPart + 4) + 16;
}

size_t MatchDeflater::deflate(const unsigned char *data, size_t size, unsigned char *out)
{
    BitWriter bits(out);
    for (size_t at = 0; at < size;) {
        const size_t part = std::min(size - at, kPart);
        if (size_t(origin_) + part + kWindow > kPositions) {
            std::fill(heads_.begin(), heads_.end(), kNowhere);
            origin_ = 0;
        }
        Encoder encoder{data + at, part, origin_, heads_.data(), previous_.data(), symbols_, bits};
        encoder.run();
        // The next part's positions start a window on: nothing here is in reach.
        origin_ += int32_t(part + kWindow);
        at += part;
    }
    bits.end_on_byte();
    return bits.size();
}
