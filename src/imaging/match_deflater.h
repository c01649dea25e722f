#pragma once
// Our own deflate for rows of text, tables and flat colour.
#include <cstddef>
#include <cstdint>
#include <vector>

// Deflates into pieces of one stream, as PieceDeflater does (raw blocks,
// none the last, ending byte-aligned; each piece without the history of the
// one before), with matches of a pixel (3 bytes) or more found through hash
// chains, the next position tried before taking one. A long match (a run of
// white) puts only its last bytes into the chains: on pages of text that
// makes it faster than libdeflate at level 5, and a little smaller.
// Noise-like photos are better left to libdeflate. One per thread.
class MatchDeflater {
public:
    MatchDeflater();

    // The room deflate() may need for size bytes.
    static size_t bound(size_t size);
    // Deflates size bytes of data into out, which has bound(size) bytes of
    // room; gives the piece's size.
    size_t deflate(const unsigned char *data, size_t size, unsigned char *out);

private:
    struct Encoder;

    // Chains of positions by the hash of their first 3 bytes. Positions count
    // on from piece to piece, a window apart, so that no piece sees the last
    // one's and the tables need no clearing between pieces (only the heads,
    // when the positions start again).
    std::vector<int32_t> heads_;
    std::vector<int32_t> previous_;
    int32_t origin_ = 0;
    // A block's literals and matches, before its codes are known.
    std::vector<uint32_t> symbols_;
};
