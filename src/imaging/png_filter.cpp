#include "png_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// How often the bytes change from one pixel to the next. Counted in bytes
// over runs of 255 so that the compiler vectorises it without widening:
// the filter choice then costs a fraction of the deflating.
uint32_t changes(const unsigned char *bytes, size_t size, size_t pixel_bytes)
{
    uint32_t count = 0;
    for (size_t x = pixel_bytes; x < size;) {
        const size_t end = std::min(size, x + 255);
        unsigned char run = 0;
        for (; x < end; ++x)
            run = static_cast<unsigned char>(run + (bytes[x] != bytes[x - pixel_bytes]));
        count += run;
    }
    return count;
}

// How often the row less the row above changes from one pixel to the next,
// counted without writing it: the row may be filtered where it lies.
uint32_t up_changes(const unsigned char *row, const unsigned char *prior, size_t size, size_t pixel_bytes)
{
    uint32_t count = 0;
    for (size_t x = pixel_bytes; x < size;) {
        const size_t end = std::min(size, x + 255);
        unsigned char run = 0;
        for (; x < end; ++x) {
            const auto here = static_cast<unsigned char>(row[x] - prior[x]);
            const auto left = static_cast<unsigned char>(row[x - pixel_bytes] - prior[x - pixel_bytes]);
            run = static_cast<unsigned char>(run + (here != left));
        }
        count += run;
    }
    return count;
}

}  // namespace

void filter_row(unsigned char *to, const unsigned char *row, const unsigned char *prior, size_t row_bytes,
                size_t pixel_bytes)
{
    unsigned char *out = to + 1;
    bool up = false;
    if (prior && std::memcmp(row, prior, row_bytes) == 0) {
        // The row above again, as most rows of a page are: "up" makes it
        // zeros, which change less than the row itself unless that is one
        // pixel repeated. The same choice as below, without the counting.
        if (row_bytes > pixel_bytes && std::memcmp(row, row + pixel_bytes, row_bytes - pixel_bytes) != 0) {
            to[0] = 2;
            std::memset(out, 0, row_bytes);
            return;
        }
    } else if (prior) {
        up = up_changes(row, prior, row_bytes, pixel_bytes) < changes(row, row_bytes, pixel_bytes);
    }
    to[0] = up ? 2 : 0;
    if (up && out == row) {
        for (size_t x = 0; x < row_bytes; ++x)
            out[x] = static_cast<unsigned char>(out[x] - prior[x]);
    } else if (up) {
        for (size_t x = 0; x < row_bytes; ++x)
            out[x] = static_cast<unsigned char>(row[x] - prior[x]);
    } else if (out != row) {
        std::memcpy(out, row, row_bytes);
    }
}
