#include "block_writer.h"

#include <algorithm>
#include <vector>

namespace {

// The fixed codes of a static block (RFC 1951, 3.2.6), made over all 288
// literal and length symbols, as the two unused ones move the 9-bit codes.
struct StaticCodes {
    uint8_t literal_lengths[288];
    uint16_t literal_codes[288] = {};
    uint8_t distance_lengths[kDistanceCodes];
    uint16_t distance_codes[kDistanceCodes] = {};
    StaticCodes()
    {
        for (unsigned s = 0; s < 288; ++s)
            literal_lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        canonical_codes(literal_lengths, 288, literal_codes);
        std::fill(std::begin(distance_lengths), std::end(distance_lengths), uint8_t(5));
        canonical_codes(distance_lengths, kDistanceCodes, distance_codes);
    }
};

const StaticCodes &static_codes()
{
    static const StaticCodes codes;
    return codes;
}

// The bits of the counted symbols in these code lengths, the end code included.
uint64_t symbol_bits(const SymbolCounts &counts, const uint8_t *literal_lengths, const uint8_t *distance_lengths)
{
    uint64_t bits = literal_lengths[256];
    for (unsigned s = 0; s < kLiteralCodes; ++s)
        if (counts.literals[s])
            bits += uint64_t(counts.literals[s]) * (literal_lengths[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
    for (unsigned s = 0; s < kDistanceCodes; ++s)
        if (counts.distances[s])
            bits += uint64_t(counts.distances[s]) * (distance_lengths[s] + kDistanceExtra[s]);
    return bits;
}

}  // namespace

uint64_t stored_bits(size_t size, uint64_t at_bit)
{
    // The first block pads from wherever its 3 header bits end; the ones
    // after it start on a byte.
    const uint64_t first_pad = (8 - (at_bit + 3) % 8) % 8;
    const uint64_t blocks = size ? (size + 65534) / 65535 : 1;
    return 8 * uint64_t(size) + blocks * (3 + 32) + first_pad + (blocks - 1) * 5;
}

BlockCodes::BlockCodes(const SymbolCounts &counts, size_t raw_bytes, uint64_t at_bit)
{
    SymbolCounts with_end = counts;
    with_end.literals[256] = 1;
    code_lengths(with_end.literals, kLiteralCodes, 15, literal_lengths_);
    code_lengths(with_end.distances, kDistanceCodes, 15, distance_lengths_);
    unsigned literal_count = kLiteralCodes;
    while (literal_count > 257 && !literal_lengths_[literal_count - 1])
        --literal_count;
    unsigned distance_count = kDistanceCodes;
    while (distance_count > 1 && !distance_lengths_[distance_count - 1])
        --distance_count;
    header_ = std::make_unique<DynamicHeader>(literal_lengths_, literal_count, distance_lengths_, distance_count);

    const StaticCodes &fixed = static_codes();
    bits_[int(BlockKind::Stored)] = stored_bits(raw_bytes, at_bit);
    bits_[int(BlockKind::Static)] = 3 + symbol_bits(counts, fixed.literal_lengths, fixed.distance_lengths);
    bits_[int(BlockKind::Dynamic)] = header_->bits() + symbol_bits(counts, literal_lengths_, distance_lengths_);

    // Ties go to the simpler kind.
    kind_ = BlockKind::Stored;
    for (BlockKind kind : {BlockKind::Static, BlockKind::Dynamic})
        if (bits(kind) < bits(kind_))
            kind_ = kind;
    if (kind_ == BlockKind::Dynamic) {
        canonical_codes(literal_lengths_, kLiteralCodes, literal_codes_);
        canonical_codes(distance_lengths_, kDistanceCodes, distance_codes_);
        return;
    }
    header_.reset();
    if (kind_ == BlockKind::Static) {
        std::copy_n(fixed.literal_lengths, kLiteralCodes, literal_lengths_);
        std::copy_n(fixed.literal_codes, kLiteralCodes, literal_codes_);
        std::copy_n(fixed.distance_lengths, kDistanceCodes, distance_lengths_);
        std::copy_n(fixed.distance_codes, kDistanceCodes, distance_codes_);
    }
}

BlockCodes::~BlockCodes() = default;

void BlockCodes::write_header(BitWriter &out) const
{
    if (kind_ == BlockKind::Dynamic) {
        header_->write(out);
    } else {
        out.put(0, 1);  // not the last block
        out.put(1, 2);  // static codes
    }
}

BlockCodes::Bits BlockCodes::length_bits(unsigned length) const
{
    const unsigned symbol = kLengthSymbol.of[length];
    const unsigned code_length = literal_lengths_[257 + symbol];
    return {literal_codes_[257 + symbol] | uint32_t(length - kLengthBase[symbol]) << code_length,
            code_length + kLengthExtra[symbol]};
}

BlockCodes::Bits BlockCodes::distance_bits(unsigned distance) const
{
    const unsigned symbol = distance_symbol(distance);
    const uint32_t extra = (distance - 1) & ((1u << kDistanceExtra[symbol]) - 1);
    return {distance_codes_[symbol] | extra << distance_lengths_[symbol],
            unsigned(distance_lengths_[symbol]) + kDistanceExtra[symbol]};
}

void BlockCodes::match(BitWriter &out, unsigned length, unsigned distance) const
{
    const Bits l = length_bits(length);
    out.put(l.bits, l.count);
    const Bits d = distance_bits(distance);
    out.put(d.bits, d.count);
}

namespace {

// The match lengths that copy `bytes` bytes a pattern back: 258 at a time,
// none shorter than 3 (at most bytes / 258 + 2 of them); fewer than 3 bytes
// are written as literals instead.
void run_lengths(size_t bytes, std::vector<unsigned> &lengths)
{
    lengths.clear();
    if (bytes < 3)
        return;
    while (bytes) {
        unsigned length = bytes >= 258 ? 258 : unsigned(bytes);
        if (bytes > 258 && bytes - 258 < 3)
            length = unsigned(bytes - 3);
        lengths.push_back(length);
        bytes -= length;
    }
}

}  // namespace

size_t run_block_bound(size_t row_bytes, size_t rows)
{
    // The header, and per row up to seven literals and the matches, each at
    // its longest code; or the rows stored, should that be cheaper.
    const size_t matches = row_bytes / 258 + 2;
    const size_t coded = 600 + rows * ((7 * 15 + matches * 28) / 8 + 1);
    const size_t stored = (row_bytes + 1) * rows + 5 * ((row_bytes + 1) * rows / 65535 + 2);
    return std::max(coded, stored) + 8;
}

void write_run_block(BitWriter &out, const unsigned char *row, size_t row_bytes, size_t period, size_t rows)
{
    const size_t head = std::min(row_bytes, period);
    const size_t copied = row_bytes - head;
    const size_t literals = 1 + (copied < 3 ? row_bytes : head);
    std::vector<unsigned> lengths;
    run_lengths(copied, lengths);

    SymbolCounts counts;
    for (size_t i = 0; i < literals; ++i)
        counts.literals[row[i]] += uint32_t(rows);
    for (const unsigned length : lengths) {
        counts.literals[257 + kLengthSymbol.of[length]] += uint32_t(rows);
        counts.distances[distance_symbol(unsigned(period))] += uint32_t(rows);
    }
    const BlockCodes codes(counts, (row_bytes + 1) * rows, out.bits());
    if (codes.kind() == BlockKind::Stored) {  // ends on a byte boundary of itself
        out.stored(row, (row_bytes + 1) * rows, false);
        return;
    }
    codes.write_header(out);
    // Every row is the same codes: worked out once.
    std::vector<BlockCodes::Bits> row_bits;
    for (size_t i = 0; i < literals; ++i)
        row_bits.push_back(codes.literal_bits(row[i]));
    for (const unsigned length : lengths) {
        const BlockCodes::Bits l = codes.length_bits(length);
        const BlockCodes::Bits d = codes.distance_bits(unsigned(period));
        // At most 20 + 5 bits: a distance of 1 to 4 is the lone one of its
        // code (1 bit) or a static code (5 bits), without extra bits.
        row_bits.push_back({l.bits | d.bits << l.count, l.count + d.count});
    }
    for (size_t r = 0; r < rows; ++r)
        for (const BlockCodes::Bits &entry : row_bits)
            out.put(entry.bits, entry.count);
    codes.end(out);
    out.end_on_byte();
}
