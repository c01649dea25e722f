#include "scratch_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

unsigned char *allocate_whole(size_t size)
{
    if (size < kHugePage)
        return static_cast<unsigned char *>(std::malloc(size));
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto *data = static_cast<unsigned char *>(std::aligned_alloc(kHugePage, rounded));
#ifdef MADV_HUGEPAGE
    // A hint. The last huge page, partly beyond size, is asked for only when
    // that part is small: otherwise its rest stays small pages, which count
    // only once touched (a 4 MB strip and a row must not take 6 MB).
    const size_t huge = rounded - size < size / 3 ? rounded : size / kHugePage * kHugePage;
    if (data)
        madvise(data, huge, MADV_HUGEPAGE);
#endif
    return data;
}

unsigned char *ScratchBuffer::reserve(size_t size)
{
    size = std::max<size_t>(size, 1);  // an empty page still gets a buffer, not a failure
    if (size <= size_)
        return data_;
    release();
    data_ = huge_pages_ ? allocate_whole(size) : static_cast<unsigned char *>(std::malloc(size));
    size_ = data_ ? size : 0;
    return data_;
}

void ScratchBuffer::release()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}
