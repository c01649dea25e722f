/*
 * Builds and takes apart the pieces of a PNG held in memory: big-endian numbers, chunk heads,
 * checksums, and the data of pHYs and IHDR. png_chunk_frame() combines the number and checksum
 * helpers into what surrounds a chunk's data, while drop_png_chunks() walks a finished file and
 * closes the gaps in place. The helpers for numbers and names take no length, so the caller must
 * have four bytes there.
 */
#include "png_format.h"

#include <cstring>
#include <libdeflate.h>

const unsigned char kPngSignature[kPngSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png_signature(const unsigned char *bytes, size_t size)
{
    return size >= kPngSignatureBytes && std::memcmp(bytes, kPngSignature, kPngSignatureBytes) == 0;
}

void png_put32(unsigned char *at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

uint32_t png_get32(const unsigned char *at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

bool png_chunk_is(const unsigned char *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

uint32_t png_chunk_crc(const void *type, const void *data, size_t size)
{
    uint32_t crc = libdeflate_crc32(0, type, 4);
    // The type's checksum seeds that of the data, so both count as one run. Empty data is left out
    // because libdeflate answers a null buffer with its initial value, which would lose the type.
    return size ? libdeflate_crc32(crc, data, size) : crc;
}

PngChunkFrame png_chunk_frame(const char *type, const void *data, size_t size)
{
    PngChunkFrame frame;
    png_put32(frame.head, static_cast<uint32_t>(size));
    std::memcpy(frame.head + 4, type, 4);
    png_put32(frame.tail, png_chunk_crc(type, data, size));
    return frame;
}

size_t drop_png_chunks(unsigned char *bytes, size_t size, const char *type, size_t keep)
{
    if (!is_png_signature(bytes, size))
        return size;
    size_t at = kPngSignatureBytes;
    // The subtraction cannot wrap: a chunk is measured against what is left before at moves over
    // it.
    while (size - at >= kPngChunkFrameBytes) {
        const size_t whole = size_t(png_get32(bytes + at)) + kPngChunkFrameBytes;
        if (whole > size - at)
            break;
        if (png_chunk_is(bytes + at + 4, type) && keep > 0) {
            --keep;
            at += whole;
        } else if (png_chunk_is(bytes + at + 4, type)) {
            // at stays where it is, since the next chunk now begins there. The two ranges may
            // overlap, hence memmove.
            std::memmove(bytes + at, bytes + at + whole, size - at - whole);
            size -= whole;
        } else {
            at += whole;
        }
    }
    return size;
}

void png_phys(unsigned char out[kPngPhysBytes], double x_per_mm, double y_per_mm)
{
    // Adding 0.5 rounds to the nearest whole number: 2.8346 per millimetre is stored as 2835.
    png_put32(out, static_cast<uint32_t>(x_per_mm * 1000 + 0.5));
    png_put32(out + 4, static_cast<uint32_t>(y_per_mm * 1000 + 0.5));
    out[8] = 1;  // metres
}

void png_ihdr(unsigned char out[kPngIhdrBytes], uint32_t width, uint32_t height, int depth, int colour)
{
    png_put32(out, width);
    png_put32(out + 4, height);
    out[8] = static_cast<unsigned char>(depth);
    out[9] = static_cast<unsigned char>(colour);
    out[10] = 0;  // deflate
    out[11] = 0;  // adaptive filtering
    out[12] = 0;  // no interlacing
}
