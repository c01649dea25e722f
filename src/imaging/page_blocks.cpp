/*
 * Hands out mapped blocks, first from a short list of returned ones that all threads share under
 * one mutex, otherwise fresh from mmap.
 */
#include "page_blocks.h"

#include <mutex>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace {

// Two threads with two pages each, pages up to an A3 page at 144 dpi.
constexpr size_t kMaxKept = 4;
// Counts for each block, so the list holds at most 4 × 16 = 64 MiB.
constexpr size_t kMaxKeptBytes = size_t(16) << 20;

std::mutex kept_mutex;
std::vector<std::pair<unsigned char *, size_t>> kept;  // the latest first

}  // namespace

unsigned char *take_page_block(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        // Only an exact size will do: the caller's size later goes to munmap.
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->second == size) {
                unsigned char *block = it->first;
                kept.erase(it);
                return block;
            }
    }
    void *block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<unsigned char *>(block);
}

void give_page_block(unsigned char *block, size_t size)
{
    // Ends up as what must be unmapped: this block if over 16 MiB, the oldest when a fifth comes
    // in, else nothing.
    std::pair<unsigned char *, size_t> dropped {block, size};
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        if (size <= kMaxKeptBytes) {
            kept.insert(kept.begin(), dropped);
            dropped = {nullptr, 0};
            if (kept.size() > kMaxKept) {
                dropped = kept.back();
                kept.pop_back();
            }
        }
    }
    if (dropped.first)
        ::munmap(dropped.first, dropped.second);
}
