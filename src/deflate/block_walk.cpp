#include "block_walk.h"

#include <cstdint>

namespace {

class BitReader {
public:
    BitReader(const unsigned char *data, size_t size) : data_(data), size_(size) {}

    // The next count bits (count <= 16), least significant first; past the
    // end, zeros, and overrun() says so.
    unsigned take(unsigned count)
    {
        const unsigned value = peek(count);
        drop(count);
        return value;
    }
    unsigned peek(unsigned count)
    {
        if (held_ < count)
            refill();
        return unsigned(bits_ & ((uint64_t(1) << count) - 1));
    }
    // At least count bits held (count <= 49), for bits() and drop().
    void ensure(unsigned count)
    {
        if (held_ < count)
            refill();
    }
    unsigned bits(unsigned count) const { return unsigned(bits_ & ((uint64_t(1) << count) - 1)); }
    // Only after peek() or ensure() of at least count bits.
    void drop(unsigned count)
    {
        bits_ >>= count;
        held_ -= count;
    }
    void align()
    {
        bits_ >>= held_ % 8;
        held_ -= held_ % 8;
    }
    // Skips whole bytes; only after align().
    void skip_bytes(size_t count)
    {
        while (count && held_) {
            take(8);
            --count;
        }
        at_ += count;
    }
    size_t position() const { return at_ * 8 - held_; }
    bool overrun() const { return position() > size_ * 8; }

private:
    // Whole bytes up to 56 bits held, eight bytes at a time away from the
    // end: the walk over every piece is a visible part of a long image's time.
    void refill()
    {
        if (at_ + 8 <= size_) {
            uint64_t word = 0;
            for (unsigned i = 0; i < 8; ++i)
                word |= uint64_t(data_[at_ + i]) << (8 * i);
            const unsigned bytes = (63 - held_) / 8;
            bits_ |= (word & ((uint64_t(1) << (8 * bytes)) - 1)) << held_;
            at_ += bytes;
            held_ += 8 * bytes;
            return;
        }
        while (held_ <= 48) {
            bits_ |= uint64_t(at_ < size_ ? data_[at_] : 0) << held_;
            ++at_;
            held_ += 8;
        }
    }

    const unsigned char *data_;
    size_t size_;
    size_t at_ = 0;
    uint64_t bits_ = 0;
    unsigned held_ = 0;
};

// A canonical Huffman code: count[n] codes of n bits, symbols in code
// order. Codes of up to fast_bits bits are skipped in one step, longer ones
// decoded a bit at a time. The table is built for every block, so it is
// kept small: most literals and lengths take 10 bits or fewer, distances 8.
constexpr unsigned kLiteralBits = 10;
constexpr unsigned kDistanceBits = 8;

// What a code looked up in one step is, for a walk that skips the codes
// without their values: its kind (below) << 6 | its bits, extra bits included.
enum Kind : unsigned { kLong = 0, kLiteral = 1, kLength = 2, kEnd = 3 };

struct Code {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
    uint8_t skip[1 << kLiteralBits] = {};  // kind << 6 | bits, kLong for longer codes
    unsigned fast_bits = 0;
    bool complete = false;  // the codes fill the code space

    // The code's alphabet: what skip[] says of its symbols, or no skip[] at
    // all for the code lengths of a block's header (a few hundred codes).
    enum Alphabet { kLiterals, kDistances, kCodeLengths };

    bool build(const uint8_t *lengths, unsigned n, Alphabet alphabet)
    {
        for (unsigned s = 0; s < n; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (unsigned len = 1; len < 16; ++len) {
            left = left * 2 - count[len];
            if (left < 0)
                return false;  // more codes than bits allow
        }
        complete = left == 0;
        uint16_t offset[16] = {};
        for (unsigned len = 1; len < 15; ++len)
            offset[len + 1] = uint16_t(offset[len] + count[len]);
        for (unsigned s = 0; s < n; ++s)
            if (lengths[s])
                symbol[offset[lengths[s]]++] = uint16_t(s);
        // Codes in the stream start with their most significant bit.
        unsigned code = 0;
        unsigned index = 0;
        fast_bits = alphabet == kLiterals ? kLiteralBits : alphabet == kDistances ? kDistanceBits : 0;
        for (unsigned len = 1; len <= fast_bits; ++len) {
            for (unsigned i = 0; i < count[len]; ++i, ++code, ++index) {
                unsigned reversed = 0;
                for (unsigned bit = 0; bit < len; ++bit)
                    reversed |= ((code >> bit) & 1u) << (len - 1 - bit);
                const unsigned value = symbol[index];
                unsigned kind = kLiteral;
                unsigned bits = len;
                if (alphabet == kDistances) {
                    if (value > 29)
                        kind = kLong;  // not a distance: the slow path refuses it
                    else
                        bits += kDistanceExtra[value];
                } else if (value == 256) {
                    kind = kEnd;
                } else if (value > 285) {
                    kind = kLong;
                } else if (value > 256) {
                    kind = kLength;
                    bits += kLengthExtra[value - 257];
                }
                for (unsigned k = reversed; k < (1u << fast_bits); k += 1u << len)
                    skip[k] = uint8_t(kind << 6 | bits);
            }
            code <<= 1;
        }
        return true;
    }

    // A symbol, a bit at a time: only the codes skip[] does not hold come here.
    int decode(BitReader &in) const
    {
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len < 16; ++len) {
            code |= int(in.take(1));
            const int n = count[len];
            if (code - n < first)
                return symbol[index + code - first];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};


bool read_dynamic_codes(BitReader &in, Code &literals, Code &distances, bool &complete)
{
    const unsigned literal_count = in.take(5) + 257;
    const unsigned distance_count = in.take(5) + 1;
    const unsigned length_count = in.take(4) + 4;
    uint8_t lengths[320] = {};
    for (unsigned i = 0; i < length_count; ++i)
        lengths[kCodeLengthOrder[i]] = uint8_t(in.take(3));
    Code length_code;
    if (literal_count > 286 || distance_count > 30 || !length_code.build(lengths, 19, Code::kCodeLengths))
        return false;
    uint8_t code_lengths[320] = {};
    for (unsigned i = 0; i < literal_count + distance_count;) {
        const int symbol = length_code.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        unsigned repeat = 1;
        uint8_t value = uint8_t(symbol);
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = code_lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + in.take(3);
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + in.take(7);
        }
        if (i + repeat > literal_count + distance_count)
            return false;
        while (repeat--)
            code_lengths[i++] = value;
    }
    const bool built = literals.build(code_lengths, literal_count, Code::kLiterals)
        && distances.build(code_lengths + literal_count, distance_count, Code::kDistances);
    complete = built && length_code.complete && literals.complete && distances.complete;
    return built;
}

// Skips one distance and its extra bits.
bool skip_distance(BitReader &in, const Code &distances)
{
    in.ensure(32);
    const unsigned entry = distances.skip[in.bits(distances.fast_bits)];
    if (entry >> 6 != kLong) {
        in.drop(entry & 63);
        return true;
    }
    const int distance = distances.decode(in);
    if (distance < 0 || distance > 29)
        return false;
    in.take(kDistanceExtra[distance]);
    return true;
}

// Skips a block's codes up to its end code, a whole code with its extra
// bits at a time where the code is short. After a literal the distance table
// is looked up all the same and nothing is skipped: a branch on literal or
// length would be mispredicted a third of the time.
bool skip_codes(BitReader &in, const Code &literals, const Code &distances)
{
    for (;;) {
        in.ensure(36);  // a length of 15 bits with its extra bits, a distance of 21
        const unsigned entry = literals.skip[in.bits(literals.fast_bits)];
        unsigned kind = entry >> 6;
        if (kind == kLiteral || kind == kLength) {
            in.drop(entry & 63);
            const unsigned distance = distances.skip[in.bits(distances.fast_bits)];
            const bool length = kind == kLength;
            if (length & (distance >> 6 == kLong)) {
                if (!skip_distance(in, distances))
                    return false;
            } else {
                in.drop(distance & 63 & (0u - unsigned(length)));
            }
        } else if (kind == kEnd) {
            in.drop(entry & 63);
        } else {
            const int symbol = literals.decode(in);
            if (symbol < 0 || symbol > 285)
                return false;
            kind = symbol < 256 ? kLiteral : symbol == 256 ? kEnd : kLength;
            if (kind == kLength) {
                in.take(kLengthExtra[symbol - 257]);
                if (!skip_distance(in, distances))
                    return false;
            }
        }
        if (in.overrun())
            return false;
        if (kind == kEnd)
            return true;
    }
}

}  // namespace

bool walk_blocks(const unsigned char *data, size_t size, const std::function<void(const WalkedBlock &)> &seen)
{
    BitReader in(data, size);
    static const Code fixed_literals = [] {
        uint8_t lengths[288];
        for (unsigned s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Code code;
        code.build(lengths, 288, Code::kLiterals);
        return code;
    }();
    static const Code fixed_distances = [] {
        uint8_t lengths[30];
        for (uint8_t &length : lengths)
            length = 5;
        Code code;
        code.build(lengths, 30, Code::kDistances);
        return code;
    }();
    for (;;) {
        WalkedBlock block;
        block.header = in.position();
        block.last = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {
            block.kind = BlockKind::Stored;
            in.align();
            const unsigned length = in.take(16);
            if ((length ^ in.take(16)) != 0xffff)
                return false;
            in.skip_bytes(length);
        } else if (type == 1) {
            block.kind = BlockKind::Static;
            if (!skip_codes(in, fixed_literals, fixed_distances))
                return false;
        } else if (type == 2) {
            block.kind = BlockKind::Dynamic;
            Code literals;
            Code distances;
            if (!read_dynamic_codes(in, literals, distances, block.complete) || !skip_codes(in, literals, distances))
                return false;
        } else {
            return false;
        }
        if (in.overrun())
            return false;
        block.end = in.position();
        seen(block);
        if (block.last)
            return true;
    }
}
