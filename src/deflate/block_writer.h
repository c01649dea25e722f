#pragma once
// Deflate blocks of our own, each of the kind whose bits, counted in full,
// are the fewest: stored, static or dynamic codes. Run blocks make slides
// pages in half the time of our matcher alone (BENCHMARKS.md, "Our own deflate").
#include "deflate_codes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// How often each literal, length and distance code occurs in a block.
struct SymbolCounts {
    uint32_t literals[kLiteralCodes] = {};
    uint32_t distances[kDistanceCodes] = {};

    void literal(unsigned char byte) { ++literals[byte]; }
    void match(unsigned length, unsigned distance)
    {
        ++literals[257 + kLengthSymbol.of[length]];
        ++distances[distance_symbol(distance)];
    }
};

// The bits size bytes take as stored blocks (65535 bytes at most each)
// written from bit at_bit of a stream: headers, padding to a byte, lengths.
uint64_t stored_bits(size_t size, uint64_t at_bit);

// The codes of one block (not the last) of the given symbols, which stand
// for raw_bytes bytes, written from bit at_bit: the cheapest of the three
// kinds, the end code and the padding of a stored block counted.
class BlockCodes {
public:
    BlockCodes(const SymbolCounts &counts, size_t raw_bytes, uint64_t at_bit);
    BlockCodes(const BlockCodes &) = delete;
    BlockCodes &operator=(const BlockCodes &) = delete;
    ~BlockCodes();

    BlockKind kind() const { return kind_; }
    // The bits of a block of that kind, and of the chosen one.
    uint64_t bits(BlockKind kind) const { return bits_[int(kind)]; }
    uint64_t bits() const { return bits(kind_); }

    // Codes as they are written: least significant bit first.
    struct Bits {
        uint32_t bits;
        unsigned count;
    };

    // The header of a static or dynamic block, its symbols, its end code.
    void write_header(BitWriter &out) const;
    Bits literal_bits(unsigned char byte) const { return {literal_codes_[byte], literal_lengths_[byte]}; }
    void literal(BitWriter &out, unsigned char byte) const { out.put(literal_codes_[byte], literal_lengths_[byte]); }
    void match(BitWriter &out, unsigned length, unsigned distance) const;
    void end(BitWriter &out) const { out.put(literal_codes_[256], literal_lengths_[256]); }

    // A match's bits: its length code with extra bits, then its distance code with its own.
    Bits length_bits(unsigned length) const;
    Bits distance_bits(unsigned distance) const;

private:
    BlockKind kind_;
    uint64_t bits_[3];
    uint8_t literal_lengths_[kLiteralCodes];
    uint8_t distance_lengths_[kDistanceCodes];
    uint16_t literal_codes_[kLiteralCodes] = {};
    uint16_t distance_codes_[kDistanceCodes] = {};
    std::unique_ptr<DynamicHeader> header_;  // a dynamic block's, else none
};

// The most bytes write_run_block takes for `rows` rows of row_bytes bytes
// after their lead byte.
size_t run_block_bound(size_t row_bytes, size_t rows);
// A block of `rows` copies of `row`, which lie one after another in memory:
// each a lead byte, then one pattern of `period` bytes (1 to 4) repeated
// over row_bytes. Codes the lead byte and the first pattern as literals,
// the rest as matches a pattern back (rows too short for a match as
// literals), each row's codes worked out once. Ends on a byte boundary.
void write_run_block(BitWriter &out, const unsigned char *row, size_t row_bytes, size_t period, size_t rows);
