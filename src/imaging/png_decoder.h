#pragma once
// libspng on one PNG file, strictly: every checksum counts, also those of
// chunks a viewer could skip, and the chunks after the pixels are read up to
// the end. It reads every header, and the pages our own reader does not take
// (png_inflated.h): palettes, transparency chunks, low bit depths, interlacing.
#include "failure.h"

#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <vector>

struct spng_ctx;

// What a PNG says in front of its pixels, as the pixels will be decoded:
// palettes become RGB, a transparency chunk becomes alpha, grey below 8
// bits becomes 8 bits (as libvips' own PNG loader gives them).
struct PngHeader {
    int width = 0;
    int height = 0;
    int bands = 0;      // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    bool deep = false;  // 16 bits a band
    bool interlaced = false;
    int depth = 0;      // bits a sample in the file
    int colour = 0;     // PNG colour type
    int format = 0;     // libspng's output format
    int flags = 0;      // libspng's decode flags
    double xres = 0;    // pixels per millimetre from pHYs; 0 when the file says none
    double yres = 0;
};

// Reads the chunks in front of the pixels of the file at native (the exact
// bytes of its path). Fails, with the decoder's words, when the file is not
// a PNG that can be decoded, or when png_fit would refuse it.
Result<PngHeader> read_png_header(const QByteArray &native);

// The bytes of one row of pixels as decoded, without the filter byte.
size_t png_row_bytes(const PngHeader &header);

// One open decoder on one file; closes both when it goes. Each step fails
// with libspng's words.
class PngDecoder {
public:
    PngDecoder() = default;
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;
    ~PngDecoder();

    // Opens the file and reads its header.
    Failure open(const QByteArray &native);

    // Starts decoding rows top to bottom, or, for an interlaced file, the
    // whole image into *whole, up to the file's end.
    Failure start(std::vector<unsigned char> *whole);

    // The next row into row, row_bytes() long. After the last one the rest
    // of the file is read and checked.
    Failure next_row(unsigned char *row);

    size_t row_bytes() const { return png_row_bytes(header_); }
    const PngHeader &header() const { return header_; }

private:
    int read_header();
    int finish();

    std::FILE *file_ = nullptr;
    spng_ctx *ctx_ = nullptr;
    PngHeader header_;
    int rows_ = 0;
};
