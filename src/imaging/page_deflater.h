#pragma once
// The deflate of a page's filtered PNG rows, chosen from what the page is.
#include <cstddef>
#include <memory>

class PieceDeflater;
class ScratchBuffer;

// Deflates a page's filtered rows (each its filter byte, then row_bytes
// bytes) into one zlib stream. igzip at its fastest level, on bands of rows
// spread over the page, measures what the page is: text, tables and flat
// colour (run_deflate below, with a MatchDeflater), pictures (igzip's own
// stream) or noise-like photos (libdeflate, whose closer matching still
// shrinks them). A long image's strips go through deflate_piece instead.
// Keeps its buffers and compressors from page to page: one per thread.
class PageDeflater {
public:
    // level: libdeflate's, for noise. 5 is the lowest that beats MuPDF's own
    // page files on it.
    explicit PageDeflater(int level = 5);
    ~PageDeflater();
    PageDeflater(const PageDeflater &) = delete;
    PageDeflater &operator=(const PageDeflater &) = delete;

    // The stream of height rows, or null when memory ran out; it stays valid
    // until the next call. size is its length.
    const unsigned char *deflate(const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                                 size_t &size);
    // The same rows as one piece of a longer stream (see PieceDeflater): raw
    // blocks that end byte-aligned, none the last. Photos go to igzip, the
    // rest to run_deflate_blocks: noise with libdeflate, text with a
    // MatchDeflater.
    const unsigned char *deflate_piece(const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                                       size_t &size);
    // Lets go of buffers grown past bytes by an unusually large page.
    void trim(size_t bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same rows deflated with their runs of plain rows (after the filter
// byte, one pixel of pixel_bytes repeated: white, or flat colour) coded
// directly as repeated matches, and pieces (a PieceDeflater's or a
// MatchDeflater's) between them: about the size of the pieces' deflate on
// the whole page, and faster on pages that are mostly white or flat colour.
// Writes into out, grown as needed; gives the zlib stream's size, or 0 when
// it could not be made.
template <class Pieces>
size_t run_deflate(Pieces &pieces, const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                   ScratchBuffer &out);
// The same as raw deflate blocks that end byte-aligned, as a PieceDeflater's
// piece ends: one piece of a longer stream.
template <class Pieces>
size_t run_deflate_blocks(Pieces &pieces, const unsigned char *rows, size_t row_bytes, size_t pixel_bytes, size_t height,
                          ScratchBuffer &out);
