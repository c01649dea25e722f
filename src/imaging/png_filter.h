#pragma once
// PNG row filtering shared by the PNG writers.
#include <cstddef>

// Writes one row as it goes into a PNG stream: its filter type, then its
// bytes as they are (type 0) or less the row above (type 2, "up"), whichever
// changes value less often from pixel to pixel. Long runs deflate well: rows
// of text and pictures shrink under "up", while sparse drawings with thin
// slanted lines deflate best unfiltered. `prior` is the row above, or
// null for the first row; `pixel_bytes` is the size of one pixel.
// Writes 1 + row_bytes bytes to `to`, which may be the byte before `row`:
// the row is then filtered where it lies, and `prior` must still be raw.
void filter_row(unsigned char *to, const unsigned char *row, const unsigned char *prior, size_t row_bytes,
                size_t pixel_bytes);
