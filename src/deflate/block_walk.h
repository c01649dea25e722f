#pragma once
// Deflate blocks walked without writing what they decode to: where each
// starts and ends, its kind, whether its codes are complete. Joining
// libdeflate's pieces needs its last block (see PieceDeflater); zlib's
// inflate (Z_BLOCK) can tell block boundaries too, but copying out the long
// runs of page images took twice libdeflate's time.
#include "deflate_codes.h"

#include <cstddef>
#include <functional>

struct WalkedBlock {
    BlockKind kind = BlockKind::Stored;
    size_t header = 0;     // bit offset of its header
    size_t end = 0;        // bit offset just after it (after its end code)
    bool last = false;     // its final bit is set
    bool complete = true;  // a dynamic block's three codes fill their code spaces
};

// Walks the blocks of a raw deflate stream from the start of data, each given
// to `seen`, up to the last one. false when they do not make whole blocks
// within size bytes.
bool walk_blocks(const unsigned char *data, size_t size, const std::function<void(const WalkedBlock &)> &seen);
