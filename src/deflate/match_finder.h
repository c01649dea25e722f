#pragma once
// Matches of 3 bytes or more within deflate's window, through hash chains.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Chains of positions by the hash of their first 3 bytes. Positions count on
// from part to part, a window apart, so that no part sees the one before and
// the tables need no clearing between parts; once they would pass `limit`,
// rebase() starts them again. One per thread.
class MatchFinder {
public:
    static constexpr size_t kWindow = 32768;
    static constexpr unsigned kLongestMatch = 258;

    explicit MatchFinder(size_t limit);

    // Starts a part of size bytes at data (size + kWindow <= limit).
    void start(const unsigned char *data, size_t size);
    // Ends the part: the next one's positions start a window on.
    void finish();

    // Puts i into the chains. Needs 4 bytes from i.
    void insert(size_t i);
    // Puts i into the chains and gives the longest match there longer than
    // `beaten` (and its distance), or 0, trying at most `depth` candidates.
    // Needs 4 bytes from i.
    unsigned longest(size_t i, unsigned beaten, int depth, unsigned &distance);

private:
    static constexpr int32_t kNowhere = INT32_MIN / 2;

    // Positions start again at 0. Only the heads need clearing: a chain is
    // only ever followed from its head, and every link reached from a fresh
    // head was written after it.
    void rebase();

    size_t limit_;
    std::vector<int32_t> heads_;
    std::vector<int32_t> previous_;
    int32_t origin_ = 0;  // the position of data_[0]
    const unsigned char *data_ = nullptr;
    size_t size_ = 0;
};

// The two calls made at every position, inline in the matcher's loop.
namespace match_finder_detail {

constexpr unsigned kHashBits = 15;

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

}  // namespace match_finder_detail

inline void MatchFinder::insert(size_t i)
{
    const uint32_t hash = match_finder_detail::hash3(data_ + i);
    previous_[(size_t(origin_) + i) % kWindow] = heads_[hash];
    heads_[hash] = origin_ + int32_t(i);
}

inline unsigned MatchFinder::longest(size_t i, unsigned beaten, int depth, unsigned &distance)
{
    const unsigned char *here = data_ + i;
    const int32_t position = origin_ + int32_t(i);
    const uint32_t hash = match_finder_detail::hash3(here);
    int32_t candidate = heads_[hash];
    previous_[size_t(position) % kWindow] = candidate;
    heads_[hash] = position;
    const unsigned longest_possible = unsigned(std::min<size_t>(kLongestMatch, size_ - i));
    if (beaten >= longest_possible)
        return 0;
    // A candidate a whole window back shares its chain slot with i.
    const int32_t too_far = position - int32_t(kWindow);
    const uint32_t first = match_finder_detail::first3(here);
    unsigned best = beaten;
    for (int tries = depth; tries > 0 && candidate > too_far; --tries) {
        const unsigned char *there = data_ + (candidate - origin_);
        if (there[best] == here[best] && match_finder_detail::first3(there) == first) {
            const unsigned length = match_finder_detail::match_length(here, there, longest_possible);
            if (length > best) {
                best = length;
                distance = unsigned(position - candidate);
                if (length == longest_possible)
                    break;
            }
        }
        candidate = previous_[size_t(candidate) % kWindow];
    }
    return best > beaten ? best : 0;
}
