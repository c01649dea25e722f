#pragma once
// Pieces of one deflate stream deflated apart, each on its own thread.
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

// The final block that closes a stream of pieces: a fixed-code block holding
// only its end code.
constexpr unsigned char kFinalBlock[2] = {0x03, 0x00};
// The lengths and complement of an empty stored block, after its header
// bits and the padding to a byte: what ends a piece on a byte boundary.
constexpr unsigned char kEmptyStoredLengths[4] = {0x00, 0x00, 0xff, 0xff};

// The deflate format's tables (RFC 1951): the shortest length of each
// length code from 257, the extra bits of length and distance codes, and
// the order in which a block's header gives the code lengths' code.
constexpr unsigned short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr unsigned char kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
