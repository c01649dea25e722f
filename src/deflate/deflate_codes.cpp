/*
 * Turns symbol counts into Huffman codes and puts blocks' bits into the output. Counts go through
 * code_lengths, whose lengths canonical_codes makes into bit-reversed codes ready for
 * BitWriter::put. DynamicHeader runs both on its own run-length entries when it is built, so that
 * its size is known before write repeats the same plan into a BitWriter. Bytes may be copied
 * straight to out_ only after align has emptied the held bits.
 */
#include "deflate_codes.h"

#include <algorithm>

void BitWriter::align()
{
    while (count_ > 0) {
        *out_++ = uint8_t(held_);
        held_ >>= 8;
        count_ = count_ > 8 ? count_ - 8 : 0;
    }
    held_ = 0;
}

// Runs once even for size 0, which gives an empty block. 70000 bytes become blocks of 65535 and
// 4465, and only the second can carry the final bit.
void BitWriter::stored(const unsigned char *data, size_t size, bool final)
{
    do {
        const size_t take = std::min<size_t>(size, 65535);
        put(final && take == size ? 1 : 0, 1);
        put(0, 2);  // stored
        align();
        const unsigned char lengths[4] = {uint8_t(take), uint8_t(take >> 8), uint8_t(~take), uint8_t(~take >> 8)};
        std::memcpy(out_, lengths, 4);
        if (take)
            std::memcpy(out_ + 4, data, take);
        out_ += 4 + take;
        data += take;
        size -= take;
    } while (size > 0);
}

void BitWriter::end_on_byte()
{
    // Not final, stored. With 6 or 7 bits already in the last byte, the header spills over and
    // align writes one byte more.
    put(0, 3);
    align();
    std::memcpy(out_, kEmptyStoredLengths, sizeof kEmptyStoredLengths);
    out_ += sizeof kEmptyStoredLengths;
}

void code_lengths(const uint32_t *counts, unsigned n, unsigned limit, uint8_t *lengths)
{
    struct Leaf {
        uint32_t count;
        uint16_t symbol;
    };
    Leaf leaves[kLiteralCodes];
    unsigned used = 0;
    for (unsigned s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (counts[s])
            leaves[used++] = {counts[s], uint16_t(s)};
    }
    // With symbol 5 alone, 5 and 0 get length 1; with none used, 0 and 1 do.
    if (used < 2) {
        const unsigned lone = used ? leaves[0].symbol : 0;
        lengths[lone] = 1;
        lengths[lone == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(leaves, leaves + used, [](const Leaf &a, const Leaf &b) { return a.count < b.count; });

    // Huffman's tree from two queues, the leaves in order of count and the
    // inner nodes in the order they are made (so also of count).
    uint64_t weight[2 * kLiteralCodes];
    uint16_t parent[2 * kLiteralCodes];
    for (unsigned i = 0; i < used; ++i)
        weight[i] = leaves[i].count;
    unsigned leaf = 0;
    unsigned inner = used;
    unsigned made = used;
    auto lightest = [&]() {
        // When no inner node waits, weight[inner] is not yet set, so that test comes first. Ties
        // go to the leaf, which keeps the tree shallow: counts 1, 1, 2, 4 give lengths 3, 3, 2, 1.
        if (leaf < used && (inner >= made || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    while (made < 2 * used - 1) {
        const unsigned a = lightest();
        const unsigned b = lightest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = uint16_t(made);
        ++made;
    }
    // A node's parent is made after it: depths from the root down.
    uint16_t depth[2 * kLiteralCodes];
    // The root is the last node made: used leaves and used - 1 inner nodes.
    depth[2 * used - 2] = 0;
    unsigned per_length[16] = {};
    for (int i = int(2 * used) - 3; i >= 0; --i) {
        depth[i] = uint16_t(depth[parent[i]] + 1);
        if (unsigned(i) < used)
            ++per_length[std::min<unsigned>(depth[i], limit)];
    }
    // Codes cut down to limit bits overfill the code space: each step takes
    // one code off the longest and splits a shorter one in two.
    uint32_t filled = 0;
    // Counted in codes of limit bits, so a full code space is 1 << limit.
    for (unsigned length = 1; length <= limit; ++length)
        filled += per_length[length] << (limit - length);
    // The split leaves filled as it was and makes up for the code taken off, so each step lowers
    // filled by one. With limit 2, depths 1, 2, 3, 3 fill 5 of 4; one step makes all four lengths
    // 2.
    while (filled > (1u << limit)) {
        --per_length[limit];
        for (unsigned length = limit - 1; length > 0; --length)
            if (per_length[length]) {
                --per_length[length];
                per_length[length + 1] += 2;
                break;
            }
        --filled;
    }
    // The shortest codes to the most frequent symbols.
    int next = int(used) - 1;
    for (unsigned length = 1; length <= limit; ++length)
        for (unsigned k = 0; k < per_length[length]; ++k)
            lengths[leaves[next--].symbol] = uint8_t(length);
}

void canonical_codes(const uint8_t *lengths, unsigned n, uint16_t *codes)
{
    unsigned count[16] = {};
    for (unsigned s = 0; s < n; ++s)
        ++count[lengths[s]];
    // Unused symbols must not take up code space.
    count[0] = 0;
    unsigned next[16] = {};
    unsigned code = 0;
    for (unsigned length = 1; length < 16; ++length) {
        // Lengths 1, 2, 3, 3 start at 0, 2 and 6, giving 0, 10, 110, 111, stored reversed as 0, 1,
        // 3, 7.
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    for (unsigned s = 0; s < n; ++s) {
        if (!lengths[s])
            continue;
        const unsigned value = next[lengths[s]]++;
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < lengths[s]; ++bit)
            reversed |= ((value >> bit) & 1u) << (lengths[s] - 1 - bit);
        codes[s] = uint16_t(reversed);
    }
}

namespace {
constexpr unsigned char kCodeLengthExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
}

DynamicHeader::DynamicHeader(const uint8_t *literal_lengths, unsigned literal_count, const uint8_t *distance_lengths,
                             unsigned distance_count)
    : literal_count_(literal_count), distance_count_(distance_count)
{
    uint8_t all[kLiteralCodes + kDistanceCodes];
    const unsigned total = literal_count + distance_count;
    std::memcpy(all, literal_lengths, literal_count);
    std::memcpy(all + literal_count, distance_lengths, distance_count);

    // Runs may cross from literal to distance lengths. Every entry covers at least one length, so
    // entries_ cannot overflow.
    for (unsigned i = 0; i < total;) {
        unsigned end = i;
        while (end < total && all[end] == all[i])
            ++end;
        unsigned repeat = end - i;
        if (all[i] == 0) {
            // 140 zeros become one 18 with extra 127, then two plain zeros.
            while (repeat >= 11) {
                const unsigned take = std::min(repeat, 138u);
                entries_[entry_count_++] = {18, uint8_t(take - 11)};
                repeat -= take;
            }
            if (repeat >= 3) {
                entries_[entry_count_++] = {17, uint8_t(repeat - 3)};
                repeat = 0;
            }
        } else {
            // Symbol 16 repeats the length before it, so the first is written out. Nine 8s become
            // 8, a 16 for six more, then two plain 8s.
            entries_[entry_count_++] = {all[i], 0};
            --repeat;
            while (repeat >= 3) {
                const unsigned take = std::min(repeat, 6u);
                entries_[entry_count_++] = {16, uint8_t(take - 3)};
                repeat -= take;
            }
        }
        while (repeat--)
            entries_[entry_count_++] = {all[i], 0};
        i = end;
    }
    uint32_t counts[19] = {};
    for (unsigned i = 0; i < entry_count_; ++i)
        ++counts[entries_[i].symbol];
    // At most 7, as each of these lengths is sent in 3 bits.
    code_lengths(counts, 19, 7, lengths_);
    canonical_codes(lengths_, 19, codes_);
    // At least 4 stay, since the header sends this count less 4.
    while (order_count_ > 4 && !lengths_[kCodeLengthOrder[order_count_ - 1]])
        --order_count_;
    bits_ = 3 + 5 + 5 + 4 + 3 * order_count_;
    for (unsigned i = 0; i < entry_count_; ++i)
        bits_ += lengths_[entries_[i].symbol] + kCodeLengthExtra[entries_[i].symbol];
}

void DynamicHeader::write(BitWriter &out) const
{
    out.put(0, 1);  // not the last block
    out.put(2, 2);  // dynamic codes
    // Needs literal_count_ of at least 257, so the end code's length is always among those sent.
    out.put(literal_count_ - 257, 5);
    out.put(distance_count_ - 1, 5);
    out.put(order_count_ - 4, 4);
    for (unsigned i = 0; i < order_count_; ++i)
        out.put(lengths_[kCodeLengthOrder[i]], 3);
    for (unsigned i = 0; i < entry_count_; ++i) {
        const Entry &entry = entries_[i];
        out.put(codes_[entry.symbol], lengths_[entry.symbol]);
        out.put(entry.extra, kCodeLengthExtra[entry.symbol]);
    }
}
