#pragma once
// Our own deflate for rows of text, tables and flat colour: on pages of text
// about 3 % fewer bytes than libdeflate at level 5 in 0.6 of its time
// (BENCHMARKS.md, "Text deflated by a matcher of our own").
#include "match_finder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Deflates into pieces of one stream, as PieceDeflater does (raw blocks,
// none the last, ending byte-aligned; each piece without the history of the
// one before), with matches of a pixel (3 bytes) or more, the next position
// tried before taking one. A long match (a run of white) puts only its last
// bytes into the chains. Noise-like photos are better left to libdeflate.
// One per thread.
class MatchDeflater {
public:
    // A piece longer than kPart is deflated in parts, each without the
    // history of the one before; positions count on to twice that, then the
    // chains start again. Both far from overflow, and cheap: a window's
    // history lost every 32 MiB, the chains' heads cleared every 64 MiB.
    static constexpr size_t kPart = size_t(1) << 25;

    // The shortest part: a stored block's worth.
    static constexpr size_t kShortestPart = 65536;

    // part: kPart, or less (not under kShortestPart) to reach the parts' and
    // restarts' edges quickly in tests.
    explicit MatchDeflater(size_t part = kPart);

    // The room deflate() may need for size bytes, whatever its part.
    static size_t bound(size_t size);
    // Deflates size bytes of data into out, which has bound(size) bytes of
    // room; gives the piece's size.
    size_t deflate(const unsigned char *data, size_t size, unsigned char *out);

private:
    struct Encoder;

    size_t part_;
    MatchFinder finder_;
    // A block's literals and matches, before its codes are known.
    std::vector<uint32_t> symbols_;
};
