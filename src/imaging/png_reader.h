#pragma once
// PNG files read strictly (our own reader, png_inflated, for plain pages;
// libspng, png_decoder, for the rest and for every header): a bad checksum, a
// broken, short or overlong zlib stream or a missing end is an error, never a
// grey band. Pages become lazy libvips images (png_reader.cpp) that open
// their file only when their first rows are asked for and close it after the
// last one.
#include "failure.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <vips/vips8>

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

// Counts the lazy images of one output whose file turned out damaged: an
// error in the last rows of a computation can go unnoticed in libvips.
struct PngFailures {
    std::atomic<int> count {0};
};

// The file at native, whose header was read as header, as a lazy image that
// can be read top to bottom once. Nothing is opened until the first rows are
// asked for. A damaged file fails the computation that reads it, and counts
// in failures when given.
vips::VImage png_image(const QByteArray &native, const PngHeader &header,
                       std::shared_ptr<PngFailures> failures = nullptr);

// Whether every row and chunk of an image png_image made was sound, after
// a computation that read it: the rows and chunks no operation asked for
// are decoded now. A failed row can go unnoticed in libvips' caches.
bool png_image_complete(const vips::VImage &image);

// The same after reading the header now; throws vips::VError when it
// cannot be read.
vips::VImage open_png(const QByteArray &native);

// Decodes the whole file and every chunk up to its end, keeping nothing:
// whether a reader would get every pixel of it.
bool png_decodes(const QByteArray &native);
