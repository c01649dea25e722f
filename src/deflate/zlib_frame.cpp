/*
 * Writes the closing bytes of a zlib stream and computes its Adler-32, either over bytes directly
 * or by combining the values of two adjacent runs.
 */
#include "zlib_frame.h"

#include "deflate_codes.h"

#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

// The 4 is the Adler-32 that follows the final block.
static_assert(kZlibEndBytes == sizeof kFinalBlock + 4, "");

void write_zlib_end(unsigned char *out, uint32_t adler)
{
    std::memcpy(out, kFinalBlock, sizeof kFinalBlock);
    out += sizeof kFinalBlock;
    for (int shift = 24; shift >= 0; shift -= 8)  // big-endian
        *out++ = uint8_t(adler >> shift);
}

uint32_t adler32_of(const unsigned char *data, size_t size, uint32_t adler)
{
    return libdeflate_adler32(adler, data, size);
}

uint32_t adler32_joined(uint32_t first, uint32_t second, uint64_t second_length)
{
    return uint32_t(adler32_combine(first, second, z_off_t(second_length)));
}
