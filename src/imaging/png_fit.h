#pragma once
// What a PNG's header promises, weighed against the pixel data the file
// holds, before any decoder sizes a buffer from the header.
#include <cstddef>

// Whether the rows a PNG's header promises can come from its pixel chunks,
// judged from the header and the chunks' length fields alone, before any
// decoder sizes a buffer from the header.
enum class PngFit {
    fits,
    unknown,               // no header this check can read: the decoder says why
    beyond_data,           // more rows than the pixel chunks can inflate to
    interlaced_too_large,  // honest, but interlaced and too large to decode whole
};

// Inflating turns a byte into at most this many (a match of 258 bytes costs
// two bits at the least).
constexpr unsigned kMaxInflateRatio = 1032;
// An interlaced image is decoded whole; one larger than this is refused.
constexpr size_t kMaxInterlacedBytes = size_t(1) << 30;

// The file open at fd, read from its start with pread (its offset stays).
PngFit png_fit(int fd);
