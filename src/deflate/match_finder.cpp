/*
 * Lets positions run on from one input to the next, with kWindow added between them, and clears
 * the chain heads only when the next input would pass limit_.
 */
#include "match_finder.h"

#include <algorithm>

MatchFinder::MatchFinder(size_t limit)
    : limit_(std::min<size_t>(limit, INT32_MAX / 2)), heads_(size_t(1) << match_finder_detail::kHashBits, kNowhere),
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
