#pragma once
// PNG files deflated on every core: an image in, a file out, and what went
// wrong when it could not be written. Any job can use it.
#include "failure.h"

#include <QString>

class AtomicFile;

namespace vips {
class VImage;
}

// Writes image as PNG into file, which it opens; the caller commits it once
// it is sure of the contents. Images of 8 or 16 bits a band and up to four
// bands are deflated on every core, others by libvips. A failure of the disk
// is a system one; otherwise the image could not be made, and the reason
// holds the image library's words, if any.
Failure save_png(const vips::VImage &image, AtomicFile &file);
