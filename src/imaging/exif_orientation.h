#pragma once
// A photo's EXIF orientation: how a camera's stored pixels are turned to be
// shown, read from a JPEG's header without decoding it, and the pixels
// turned upright as viewers show them.
#include <cstddef>
#include <vips/vips8>

// The orientation of the TIFF block of an EXIF segment (what follows
// "Exif\0\0"), 1 to 8; 1 when it states none or one that cannot be read.
int exif_orientation(const unsigned char *tiff, size_t size);

// The orientation the first EXIF segment of the JPEG open at fd states,
// read before the first scan; 1 when there is none.
int jpeg_orientation(int fd);

// Whether an image of this orientation is shown with width and height swapped.
inline bool swaps_sides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Whether turning it reads the stored rows out of order (all but a mirror
// left to right), so that its loader must give random access.
inline bool turns_out_of_order(int orientation)
{
    return orientation >= 3 && orientation <= 8;
}

// The image turned as viewers show it, marked orientation 1 so that no
// writer turns it again.
vips::VImage upright(const vips::VImage &image, int orientation);
