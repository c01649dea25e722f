#pragma once
// Matches of 3 bytes or more within deflate's window, through hash chains.
#include <cstddef>
#include <cstdint>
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
