#pragma once
// PNG files deflated on every core: an image in, a file out, and what went
// wrong when it could not be written. Any job can use it.
#include <QString>

class AtomicFile;

namespace vips {
class VImage;
}

// How writing one output image went.
struct WriteResult {
    bool ok = true;
    int cause = 0;   // errno when a file operation failed
    QString detail;  // the image library's words when the image could not be made
};

// Writes image as PNG into file, which it opens; the caller commits it once
// it is sure of the contents. Images of 8 or 16 bits a band and up to four
// bands are deflated on every core, others by libvips.
WriteResult save_png(const vips::VImage &image, AtomicFile &file);
