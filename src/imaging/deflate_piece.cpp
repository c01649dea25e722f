#include "deflate_piece.h"

#include <cstdint>
#include <libdeflate.h>

namespace {

// libdeflate has no flush: it always closes its stream with a final block.
// To join pieces, that block's final bit is cleared, and an empty stored
// block is put after it to end the piece on a byte boundary. Where the last
// block starts is found by walking the blocks' codes without writing what
// they decode to: zlib's inflate (Z_BLOCK) can tell block boundaries too, but
// copying out the long runs of page images took twice libdeflate's time.
struct Bounds {
    size_t last_block = 0;  // bit offset of the final block's header
    size_t end = 0;         // bit offset just after its end code
};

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
    // Only after peek() of at least count bits.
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
// order. Codes of up to kFastBits bits are looked up in one step, longer
// ones decoded a bit at a time.
constexpr unsigned kFastBits = 11;

struct Code {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
    uint16_t fast[1 << kFastBits] = {};  // symbol << 4 | length, 0 for longer codes

    bool build(const uint8_t *lengths, unsigned n)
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
        uint16_t offset[16] = {};
        for (unsigned len = 1; len < 15; ++len)
            offset[len + 1] = uint16_t(offset[len] + count[len]);
        for (unsigned s = 0; s < n; ++s)
            if (lengths[s])
                symbol[offset[lengths[s]]++] = uint16_t(s);
        // Codes in the stream start with their most significant bit.
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned i = 0; i < count[len]; ++i, ++code, ++index) {
                unsigned reversed = 0;
                for (unsigned bit = 0; bit < len; ++bit)
                    reversed |= ((code >> bit) & 1u) << (len - 1 - bit);
                for (unsigned k = reversed; k < (1u << kFastBits); k += 1u << len)
                    fast[k] = uint16_t(symbol[index] << 4 | len);
            }
            code <<= 1;
        }
        return true;
    }

    int decode(BitReader &in) const
    {
        if (const unsigned entry = fast[in.peek(kFastBits)]) {
            in.drop(entry & 15);
            return int(entry >> 4);
        }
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

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool read_dynamic_codes(BitReader &in, Code &literals, Code &distances)
{
    const unsigned literal_count = in.take(5) + 257;
    const unsigned distance_count = in.take(5) + 1;
    const unsigned length_count = in.take(4) + 4;
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lengths[320] = {};
    for (unsigned i = 0; i < length_count; ++i)
        lengths[order[i]] = uint8_t(in.take(3));
    Code length_code;
    if (literal_count > 286 || distance_count > 30 || !length_code.build(lengths, 19))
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
    return literals.build(code_lengths, literal_count) && distances.build(code_lengths + literal_count, distance_count);
}

bool skip_codes(BitReader &in, const Code &literals, const Code &distances)
{
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 0 || symbol > 285 || in.overrun())
            return false;
        if (symbol == 256)
            return true;
        if (symbol > 256) {
            in.take(kLengthExtra[symbol - 257]);
            const int distance = distances.decode(in);
            if (distance < 0 || distance > 29)
                return false;
            in.take(kDistanceExtra[distance]);
        }
    }
}

bool final_block_bounds(const unsigned char *data, size_t size, Bounds &bounds)
{
    BitReader in(data, size);
    static const Code fixed_literals = [] {
        uint8_t lengths[288];
        for (unsigned s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Code code;
        code.build(lengths, 288);
        return code;
    }();
    static const Code fixed_distances = [] {
        uint8_t lengths[30];
        for (uint8_t &length : lengths)
            length = 5;
        Code code;
        code.build(lengths, 30);
        return code;
    }();
    for (;;) {
        const size_t header = in.position();
        const bool last = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {
            in.align();
            const unsigned length = in.take(16);
            if ((length ^ in.take(16)) != 0xffff)
                return false;
            in.skip_bytes(length);
        } else if (type == 1) {
            if (!skip_codes(in, fixed_literals, fixed_distances))
                return false;
        } else if (type == 2) {
            Code literals;
            Code distances;
            if (!read_dynamic_codes(in, literals, distances) || !skip_codes(in, literals, distances))
                return false;
        } else {
            return false;
        }
        if (in.overrun())
            return false;
        if (last) {
            bounds = {header, in.position()};
            return true;
        }
    }
}

}  // namespace

PieceDeflater::PieceDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {}

PieceDeflater::~PieceDeflater()
{
    libdeflate_free_compressor(compressor_);
}

size_t PieceDeflater::bound(size_t size) const
{
    return libdeflate_deflate_compress_bound(compressor_, size) + 5;
}

size_t PieceDeflater::deflate(const unsigned char *data, size_t size, unsigned char *out)
{
    const size_t packed = libdeflate_deflate_compress(compressor_, data, size, out, bound(size) - 5);
    Bounds bounds;
    if (packed == 0 || !final_block_bounds(out, packed, bounds) || (bounds.end + 7) / 8 != packed
        || !((out[bounds.last_block / 8] >> (bounds.last_block % 8)) & 1))
        return 0;
    out[bounds.last_block / 8] &= static_cast<unsigned char>(~(1u << (bounds.last_block % 8)));
    size_t at = packed;
    const unsigned used = unsigned(bounds.end % 8);
    if (used)  // the empty stored block's header starts after the end code
        out[at - 1] &= static_cast<unsigned char>((1u << used) - 1);
    if (used == 0 || used > 5)  // its 3 header bits do not fit in the last byte
        out[at++] = 0x00;
    static const unsigned char empty_stored[4] = {0x00, 0x00, 0xff, 0xff};
    for (unsigned char byte : empty_stored)
        out[at++] = byte;
    return at;
}
