#pragma once
// The zlib frame around our deflate streams (RFC 1950), written here only:
// its header, and its end (the final block that closes a stream of pieces,
// then the Adler-32 of everything inflated).
#include <cstddef>
#include <cstdint>

// Deflate, a 32 KiB window, level "fast", with the check of the two bytes.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x5e};
// The final block and the check value.
constexpr size_t kZlibEndBytes = 6;

// Writes the end of a stream of pieces whose inflated bytes have this Adler-32.
void write_zlib_end(unsigned char *out, uint32_t adler);

// The Adler-32 of size bytes, going on from `adler` (1 for none yet).
uint32_t adler32_of(const unsigned char *data, size_t size, uint32_t adler = 1);
// The Adler-32 of two runs of bytes one after the other, from each one's own
// and the second one's length.
uint32_t adler32_joined(uint32_t first, uint32_t second, uint64_t second_length);
