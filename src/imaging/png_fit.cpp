/*
 * Judges, without inflating anything, whether a PNG's header can be honest. png_fit() takes size,
 * depth and colour type from IHDR, walks the chunk heads to add up the IDAT bytes, and compares
 * what the rows need, by png_raw_bytes(), with the most those bytes could inflate to. An
 * interlaced image that passes is then held to a size limit as well. Checksums play no part, since
 * chunk data after IHDR is skipped.
 */
#include "png_fit.h"

#include "file_window.h"
#include "png_format.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The bytes of the rows of an image w wide and h high, filter bytes included.
unsigned __int128 png_raw_bytes(quint64 w, quint64 h, unsigned bits)
{
    // An interlace pass without columns has no rows either, so its height must not add filter
    // bytes.
    if (w == 0 || h == 0)
        return 0;
    // Bits round up to whole bytes: 10 pixels of 1 bit take 2 bytes, 3 with the filter byte.
    return (unsigned __int128)h * (1 + (w * bits + 7) / 8);
}

}  // namespace

PngFit png_fit(int fd)
{
    struct stat info;
    // The signature and a whole header chunk.
    constexpr size_t kHeadEnd = kPngSignatureBytes + kPngChunkFrameBytes + kPngIhdrBytes;
    if (::fstat(fd, &info) != 0 || info.st_size < off_t(kHeadEnd))
        return PngFit::unknown;
    const quint64 file_size = quint64(info.st_size);
    FileWindow window(fd);
    auto bytes_at = [&window](quint64 at, size_t count) { return window.at(at, count); };
    const unsigned char *ihdr = bytes_at(kPngSignatureBytes, kHeadEnd - kPngSignatureBytes);
    if (!ihdr || png_get32(ihdr) != kPngIhdrBytes || !png_chunk_is(ihdr + 4, "IHDR"))
        return PngFit::unknown;
    const quint64 width = png_get32(ihdr + 8), height = png_get32(ihdr + 12);
    const unsigned depth = ihdr[16], colour = ihdr[17];
    const bool interlaced = ihdr[20] != 0;
    // Samples a pixel, indexed by colour type; 0 marks types 1 and 5, which PNG does not define.
    static const int samples[7] = {1, 0, 3, 1, 2, 0, 4};
    if (colour > 6 || !samples[colour] || depth == 0 || depth > 16 || width == 0 || height == 0)
        return PngFit::unknown;
    const unsigned bits = unsigned(samples[colour]) * depth;

    quint64 idat = 0;
    bool transparency = false;
    for (quint64 at = kHeadEnd; at + kPngChunkHeadBytes <= file_size;) {
        const unsigned char *head = bytes_at(at, kPngChunkHeadBytes);
        if (!head)
            break;
        const quint64 length = png_get32(head);
        if (length > kPngMaxChunkLength)
            break;
        const quint64 data = at + kPngChunkHeadBytes;
        // A chunk cut off by the end of the file counts for the bytes present: a length of 5000
        // with 1200 left adds 1200, and the step past the end then stops the loop.
        if (png_chunk_is(head + 4, "IDAT"))
            idat += std::min(length, file_size > data ? file_size - data : 0);
        else if (png_chunk_is(head + 4, "tRNS"))
            transparency = true;
        else if (png_chunk_is(head + 4, "IEND"))
            break;
        at = data + length + kPngChunkTailBytes;
    }

    unsigned __int128 raw = 0;
    if (!interlaced) {
        raw = png_raw_bytes(width, height, bits);
    } else {
        static const int start_x[] = {0, 4, 0, 2, 0, 1, 0}, start_y[] = {0, 0, 4, 0, 2, 0, 1};
        static const int step_x[] = {8, 8, 4, 4, 2, 2, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            // Columns of this pass, rounded up: a width of 10 gives (10 + 7) / 8 = 2 in the first
            // pass and (6 + 7) / 8 = 1 in the second. The comparison keeps the unsigned
            // subtraction from wrapping on small images.
            const quint64 w = width > quint64(start_x[p]) ? (width - start_x[p] + step_x[p] - 1) / step_x[p] : 0;
            const quint64 h = height > quint64(start_y[p]) ? (height - start_y[p] + step_y[p] - 1) / step_y[p] : 0;
            raw += png_raw_bytes(w, h, bits);
        }
    }
    // A little room for the zlib header, the first literals and block headers.
    if (raw > (unsigned __int128)idat * kMaxInflateRatio + 4096)
        return PngFit::beyond_data;
    if (interlaced) {
        // The image as it is decoded: palettes become RGB, a transparency chunk an alpha band.
        int bands = colour == 3 ? 3 : samples[colour];
        if (transparency && (colour == 0 || colour == 2 || colour == 3))
            ++bands;
        const int band_bytes = depth == 16 && colour != 3 ? 2 : 1;
        if ((unsigned __int128)width * height * unsigned(bands * band_bytes) > kMaxInterlacedBytes)
            return PngFit::interlaced_too_large;
    }
    return PngFit::fits;
}
