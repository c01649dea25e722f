#pragma once
// Writing deflate blocks of our own: bits, Huffman codes, a dynamic block's header.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Words are written and compared as the machine holds them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "deflate's bits are written least significant first");

// The lengths and complement of an empty stored block, after its header
// bits and the padding to a byte: what ends a piece on a byte boundary.
constexpr unsigned char kEmptyStoredLengths[4] = {0x00, 0x00, 0xff, 0xff};
// The final block that closes a stream of pieces: a fixed-code block holding
// only its end code.
constexpr unsigned char kFinalBlock[2] = {0x03, 0x00};

// The three kinds of block: stored bytes, static (fixed) codes, dynamic codes.
enum class BlockKind { Stored, Static, Dynamic };

// The deflate format's tables (RFC 1951): the shortest length of each
// length code from 257, the extra bits of length and distance codes, and
// the order in which a block's header gives the code lengths' code.
constexpr unsigned short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr unsigned char kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Literal and length codes (256 ends a block), and distance codes.
constexpr unsigned kLiteralCodes = 286;
constexpr unsigned kDistanceCodes = 30;

// The length code (0 to 28, counted from 257) of each match length 3 to 258.
struct LengthSymbols {
    uint8_t of[259] = {};
    constexpr LengthSymbols()
    {
        for (unsigned s = 0; s < 28; ++s)
            for (unsigned length = kLengthBase[s]; length < kLengthBase[s] + (1u << kLengthExtra[s]) && length < 258;
                 ++length)
                of[length] = uint8_t(s);
        of[258] = 28;
    }
};
constexpr LengthSymbols kLengthSymbol;

// The distance code of a distance 1 to 32768.
inline unsigned distance_symbol(unsigned distance)
{
    const unsigned d = distance - 1;
    if (d < 4)
        return d;
    const unsigned top = 31 - unsigned(__builtin_clz(d));
    return 2 * top + ((d >> (top - 1)) & 1);
}

// Bits least significant first into a buffer with room for them, four bytes
// at a time.
class BitWriter {
public:
    explicit BitWriter(unsigned char *out) : start_(out), out_(out) {}

    // count <= 32 bits of bits.
    void put(uint32_t bits, unsigned count)
    {
        held_ |= uint64_t(bits) << count_;
        count_ += count;
        if (count_ >= 32) {
            const uint32_t word = uint32_t(held_);
            std::memcpy(out_, &word, 4);
            out_ += 4;
            held_ >>= 32;
            count_ -= 32;
        }
    }
    // Zero bits up to a byte boundary; what is held is written out.
    void align();
    // A stored block of size bytes (header, padding, lengths, the bytes),
    // in as many blocks as 65535 bytes a block needs.
    void stored(const unsigned char *data, size_t size, bool final);
    // An empty stored block: the stream goes on at a byte boundary.
    void end_on_byte();
    // Bytes written; whole only after align() or end_on_byte().
    size_t size() const { return size_t(out_ - start_); }
    // Bits written, those still held included.
    uint64_t bits() const { return 8 * uint64_t(size()) + count_; }

private:
    unsigned char *start_;
    unsigned char *out_;
    uint64_t held_ = 0;
    unsigned count_ = 0;
};

// Huffman code lengths for counts[0..n) (2 <= n <= kLiteralCodes), none
// longer than limit, 0 for unused symbols. The code is always complete: a
// lone used symbol (or none) gets a second, unused symbol of length 1 beside
// it, as decoders differ on codes that leave part of the code space empty.
void code_lengths(const uint32_t *counts, unsigned n, unsigned limit, uint8_t *lengths);
// Canonical codes for lengths, bit-reversed: deflate writes codes from
// their most significant bit.
void canonical_codes(const uint8_t *lengths, unsigned n, uint16_t *codes);
// The header of a dynamic block, not the last: literal_count literal and
// length code lengths, then distance_count distance code lengths, coded
// with the code lengths' own code. Planned first, so that its bits are
// known before it is written.
class DynamicHeader {
public:
    DynamicHeader(const uint8_t *literal_lengths, unsigned literal_count, const uint8_t *distance_lengths,
                  unsigned distance_count);
    uint64_t bits() const { return bits_; }
    void write(BitWriter &out) const;

private:
    // A code length, or a run of them (16 repeats the one before, 17 and
    // 18 give zeros) with its extra bits.
    struct Entry {
        uint8_t symbol;
        uint8_t extra;
    };
    Entry entries_[kLiteralCodes + kDistanceCodes];
    unsigned entry_count_ = 0;
    unsigned literal_count_;
    unsigned distance_count_;
    unsigned order_count_ = 19;
    uint8_t lengths_[19];
    uint16_t codes_[19] = {};
    uint64_t bits_ = 0;
};
