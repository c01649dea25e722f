#include "deflate_piece.h"

#include "block_walk.h"

#include <libdeflate.h>

PieceDeflater::PieceDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {}

PieceDeflater::~PieceDeflater()
{
    libdeflate_free_compressor(compressor_);
}

size_t PieceDeflater::bound(size_t size) const
{
    return libdeflate_deflate_compress_bound(compressor_, size) + 5;
}

// libdeflate has no flush: it always closes its stream with a final block.
// To join pieces, that block's final bit is cleared, and an empty stored
// block is put after it to end the piece on a byte boundary.
size_t PieceDeflater::deflate(const unsigned char *data, size_t size, unsigned char *out)
{
    const size_t packed = libdeflate_deflate_compress(compressor_, data, size, out, bound(size) - 5);
    WalkedBlock last;
    if (packed == 0 || !walk_blocks(out, packed, [&](const WalkedBlock &block) { last = block; }) || !last.last
        || (last.end + 7) / 8 != packed)
        return 0;
    out[last.header / 8] &= static_cast<unsigned char>(~(1u << (last.header % 8)));
    size_t at = packed;
    const unsigned used = unsigned(last.end % 8);
    if (used)  // the empty stored block's header starts after the end code
        out[at - 1] &= static_cast<unsigned char>((1u << used) - 1);
    if (used == 0 || used > 5)  // its 3 header bits do not fit in the last byte
        out[at++] = 0x00;
    for (unsigned char byte : kEmptyStoredLengths)
        out[at++] = byte;
    return at;
}
