#pragma once
// Pieces of one deflate stream deflated apart, each on its own thread, by
// libdeflate: its levels are kept where our own matcher does not win (noise,
// BENCHMARKS.md "Each page deflated as its kind wants").
#include "deflate_codes.h"

#include <cstddef>

struct libdeflate_compressor;

// Deflates with libdeflate into raw deflate blocks that end byte-aligned
// with an empty stored block, as a zlib sync flush ends. Such pieces joined
// one after another, then kFinalBlock, make a whole deflate stream; each
// piece starts without the history of the one before. One per thread.
class PieceDeflater {
public:
    explicit PieceDeflater(int level);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater &) = delete;
    PieceDeflater &operator=(const PieceDeflater &) = delete;

    bool ready() const { return compressor_ != nullptr; }
    // The room deflate() may need for size bytes.
    size_t bound(size_t size) const;
    // Deflates size bytes of data (size > 0) into out, which has bound(size)
    // bytes of room. Gives the piece's size, or 0 when it could not be made.
    size_t deflate(const unsigned char *data, size_t size, unsigned char *out);

private:
    libdeflate_compressor *compressor_;
};
