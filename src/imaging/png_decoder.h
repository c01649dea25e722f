#pragma once
// libspng on one PNG file, strictly: every checksum counts, also those of
// chunks a viewer could skip, and the chunks after the pixels are read up to
// the end. It reads every header, and the pages our own reader does not take
// (png_inflated.h): palettes, transparency chunks, low bit depths, interlacing.
#include "failure.h"
#include "png_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <vector>

struct spng_ctx;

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
