#pragma once
// PNG files deflated on every core: an image in, a file out, and what went
// wrong when it could not be written. Any job can use it.
#include <QString>

namespace vips {
class VImage;
}

// How writing one output image went.
struct WriteResult {
    bool ok = true;
    int cause = 0;   // errno when a file operation failed
    QString detail;  // the image library's words when the image could not be made
};

// Writes image as the PNG file path. Images of 8 or 16 bits a band and up
// to four bands are deflated on every core, others by libvips. The file
// appears under its name only once complete.
WriteResult save_png(const vips::VImage &image, const QString &path);
