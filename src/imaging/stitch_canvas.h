#pragma once
// The canvas of a stitched image: pages brought to one pixel mode, placed,
// and composed into one lazy image that streams out band by band.
#include <functional>
#include <vector>
#include <vips/vips8>

// Pixel mode of a page as a PNG holds it: grey or RGB, with or without alpha,
// 8 or 16 bits a band. libvips expands palette PNGs to RGB(A) on load, and
// low bit depths to 8 bits, so these are all the modes that arrive here.
struct PixelMode {
    int colours = 3;  // 1 grey, 3 RGB
    bool alpha = false;
    bool deep = false;  // 16 bits a band

    int bands() const { return colours + (alpha ? 1 : 0); }
    VipsBandFormat format() const { return deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR; }
    VipsInterpretation interpretation() const
    {
        if (colours == 1)
            return deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
        return deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    }
    bool operator==(const PixelMode &o) const { return colours == o.colours && alpha == o.alpha && deep == o.deep; }
};

PixelMode mode_of(const vips::VImage &image);

// The page converted to the canvas's mode the way an image viewer would:
// grey spreads to RGB, RGB turns grey by luma, a missing alpha is opaque,
// an alpha the canvas lacks is dropped.
vips::VImage to_mode(const vips::VImage &page, const PixelMode &mode);

// An RGB #FFFFFF tile in the canvas's mode: opaque white where there is alpha.
vips::VImage white_tile(int width, int height, const PixelMode &mode);

// A page, already in the canvas's mode, on a white cell of the given size
// at its upper-left corner. Padding the page itself keeps each band of the
// canvas one image deep, as with pages of one size.
vips::VImage on_white_cell(const vips::VImage &page, int cell_width, int cell_height, const PixelMode &mode);

// An image, already in the canvas's mode, with its upper-left corner at
// (x, y). It is made only when the first of its rows is needed, and let go
// once its last row is written.
struct Placed {
    std::function<vips::VImage()> open;  // gives an image of width x height
    int width;
    int height;
    long long x;
    long long y;
};

// The canvas as a lazy image: zero where no image lies, elsewhere the last
// placed image that covers the pixel, everything cut at the canvas's edge.
// It is cut into horizontal bands inside which the same images take part, so
// each band is a few inserts deep and the whole is written in one streaming
// pass; no canvas is ever held in memory, and only the images of the bands
// being written are open.
vips::VImage compose(int width, int height, std::vector<Placed> placed, const PixelMode &mode);
