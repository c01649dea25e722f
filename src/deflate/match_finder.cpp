#include "match_finder.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr unsigned kHashBits = 15;
constexpr int32_t kNowhere = INT32_MIN / 2;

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

MatchFinder::MatchFinder(size_t limit)
    : limit_(std::min<size_t>(limit, INT32_MAX / 2)), heads_(size_t(1) << kHashBits, kNowhere),
      previous_(kWindow, kNowhere)
{
}

void MatchFinder::rebase()
{
    std::fill(heads_.begin(), heads_.end(), kNowhere);
    origin_ = 0;
}

void MatchFinder::start(const unsigned char *data, size_t size)
{
    if (size_t(origin_) + size + kWindow > limit_)
        rebase();
    data_ = data;
    size_ = size;
}

void MatchFinder::finish()
{
    origin_ += int32_t(size_ + kWindow);
}

void MatchFinder::insert(size_t i)
{
    const uint32_t hash = hash3(data_ + i);
    previous_[(size_t(origin_) + i) % kWindow] = heads_[hash];
    heads_[hash] = origin_ + int32_t(i);
}

unsigned MatchFinder::longest(size_t i, unsigned beaten, int depth, unsigned &distance)
{
    const unsigned char *here = data_ + i;
    const int32_t position = origin_ + int32_t(i);
    const uint32_t hash = hash3(here);
    int32_t candidate = heads_[hash];
    previous_[size_t(position) % kWindow] = candidate;
    heads_[hash] = position;
    const unsigned longest_possible = unsigned(std::min<size_t>(kLongestMatch, size_ - i));
    if (beaten >= longest_possible)
        return 0;
    // A candidate a whole window back shares its chain slot with i.
    const int32_t too_far = position - int32_t(kWindow);
    const uint32_t first = first3(here);
    unsigned best = beaten;
    for (int tries = depth; tries > 0 && candidate > too_far; --tries) {
        const unsigned char *there = data_ + (candidate - origin_);
        if (there[best] == here[best] && first3(there) == first) {
            const unsigned length = match_length(here, there, longest_possible);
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
