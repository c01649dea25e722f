#pragma once
// PNG files read strictly (our own reader, png_inflated, for plain pages;
// libspng, png_decoder, for the rest and for every header, read_png_header):
// a bad checksum, a broken, short or overlong zlib stream or a missing end is
// an error, never a grey band. Pages become lazy libvips images that open
// their file only when their first rows are asked for and close it after the
// last one.
#include "png_decoder.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <vips/vips8>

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
