#pragma once
// JPEG files of a lazy image, streamed into an AtomicFile: the one way to
// write a VImage as JPEG.
#include "failure.h"

class AtomicFile;

namespace vips {
class VImage;
}

// Writes image as a JPEG of quality (1..100) into file, which it opens:
// alpha flattened on white, 16 bits a band brought to 8, the colours kept
// (grey stays grey); the caller commits it once it is sure of the contents. No side may
// be over kJpegMostSide. A failure of the disk is a system one; otherwise the
// reason holds the image library's words.
Failure save_jpeg(const vips::VImage &image, int quality, AtomicFile &file);
