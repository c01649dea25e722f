#pragma once
// The bytes a PNG file is made of, shared by the writers and the readers:
// the signature, big-endian numbers and chunks (length, type, data, and a
// checksum over type and data).
#include <cstddef>
#include <cstdint>

constexpr size_t kPngSignatureBytes = 8;
extern const unsigned char kPngSignature[kPngSignatureBytes];

// Length and type in front of a chunk's data, checksum after it.
constexpr size_t kPngChunkHeadBytes = 8;
constexpr size_t kPngChunkTailBytes = 4;
constexpr size_t kPngChunkFrameBytes = kPngChunkHeadBytes + kPngChunkTailBytes;
// A chunk's length field may not use the top bit.
constexpr uint32_t kPngMaxChunkLength = 0x7fffffffu;
constexpr size_t kPngIhdrBytes = 13;

// Whether bytes, size long, start with the PNG signature.
bool is_png_signature(const unsigned char *bytes, size_t size);

void png_put32(unsigned char *at, uint32_t value);
uint32_t png_get32(const unsigned char *at);

// Whether the four bytes at type name the chunk type name ("IDAT").
bool png_chunk_is(const unsigned char *type, const char *name);

// The checksum of a chunk: over its four type bytes and its data.
uint32_t png_chunk_crc(const void *type, const void *data, size_t size);

// What goes around a chunk's data.
struct PngChunkFrame {
    unsigned char head[kPngChunkHeadBytes];
    unsigned char tail[kPngChunkTailBytes];
};
PngChunkFrame png_chunk_frame(const char *type, const void *data, size_t size);

// Writes a whole chunk through write(const unsigned char *bytes, size_t size):
// head, data (not called when empty) and tail.
template <class Write>
void write_png_chunk(Write &&write, const char *type, const void *data, size_t size)
{
    const PngChunkFrame frame = png_chunk_frame(type, data, size);
    write(frame.head, sizeof frame.head);
    if (size)
        write(static_cast<const unsigned char *>(data), size);
    write(frame.tail, sizeof frame.tail);
}

// Takes every chunk of that type but the first keep out of the whole PNG
// file in bytes (size long), moving the rest up; gives the new size. Stops,
// leaving the rest as it is, at a chunk that does not fit.
size_t drop_png_chunks(unsigned char *bytes, size_t size, const char *type, size_t keep = 0);

// The data of a pHYs chunk: the resolution in pixels per millimetre, as
// libvips holds it, stored as pixels per metre.
constexpr size_t kPngPhysBytes = 9;
void png_phys(unsigned char out[kPngPhysBytes], double x_per_mm, double y_per_mm);

// The data of an IHDR chunk: deflate, adaptive filtering, no interlacing.
void png_ihdr(unsigned char out[kPngIhdrBytes], uint32_t width, uint32_t height, int depth, int colour);
