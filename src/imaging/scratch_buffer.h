#pragma once
// Memory a thread keeps from page to page for pixels, rows and streams.
#include <cstddef>

// size bytes for pixels or rows that will be written whole, backed by huge
// pages where the kernel allows; null when memory ran out. Freed by std::free.
unsigned char *allocate_whole(size_t size);

// Grown when a larger page comes, never cleared. Large buffers are asked to
// be backed by huge pages: touching a fresh buffer for the first time, one
// 4 KiB page at a time, costs more than filtering it (BENCHMARKS.md).
class ScratchBuffer {
public:
    // huge_pages: for buffers written whole (pixels, rows); a stream that
    // fills only its start is better off with small pages.
    explicit ScratchBuffer(bool huge_pages = true) : huge_pages_(huge_pages) {}
    ~ScratchBuffer() { release(); }
    ScratchBuffer(const ScratchBuffer &) = delete;
    ScratchBuffer &operator=(const ScratchBuffer &) = delete;

    // At least size bytes, their contents undefined; null when memory ran out.
    unsigned char *reserve(size_t size);
    unsigned char *data() const { return data_; }
    size_t size() const { return size_; }
    void release();

private:
    unsigned char *data_ = nullptr;
    size_t size_ = 0;
    bool huge_pages_;
};
