#pragma once
// Images shrunk into a box with libvips' thumbnail arithmetic (lanczos3, the
// same sizes, the same pixels), with a faster horizontal pass for 8-bit RGB:
// libvips' own runs one tap of one band at a time and bounded the
// compressor's time.
#include <cstdint>
#include <vector>
#include <vips/vips8>

// The horizontal pass libvips makes to shrink a row of in_width pixels by
// factor: where each output pixel starts and its integer weights.
struct WidthShrink {
    int in_width = 0;
    int out_width = 0;
    double factor = 1;  // input pixels per output pixel
    double offset = 0;  // where the first output pixel's window starts
    int taps = 0;
    int pad = 0;        // copies of the edge pixel in front of a row
    // 65 weight rows, one per 64th of a pixel, taps each, 12-bit fixed point.
    std::vector<int> weights;
};

// The pass for a row of in_width pixels shrunk by factor (> 1), when libvips
// does it as one lanczos3 pass; false when it would not (a factor of 4 or more
// starts with a box shrink there, which the libvips pass keeps doing).
bool plan_width_shrink(int in_width, double factor, WidthShrink *plan);

// Output pixel x of a region whose first pixel is first: its window starts
// at padded pixel *start and uses weight row *phase.
struct ShrinkTap {
    int start;
    int phase;
};
std::vector<ShrinkTap> shrink_taps(const WidthShrink &plan, int first, int count);

// The loops a row can be shrunk with; the fastest this processor runs is
// the one used, the plain one is what the others are checked against.
enum class ShrinkLoop { plain, ssse3, avx2 };
bool shrink_loop_runs_here(ShrinkLoop loop);

// Shrinks padded, a row of 8-bit RGB pixels with plan.pad copies of its first
// pixel in front and enough of its last behind (see padded_row_pixels), into
// taps.size() output pixels, with loop (the plain one where it cannot run).
void shrink_rgb_row(const WidthShrink &plan, const std::vector<ShrinkTap> &taps, const std::uint8_t *padded,
                    std::uint8_t *out, ShrinkLoop loop);

// Pixels a padded row needs for the output pixels taps stands for.
int padded_row_pixels(const WidthShrink &plan, const std::vector<ShrinkTap> &taps);

// The image shrunk to fit width x height, never enlarged: what
// thumbnail_image(width, height, size down, no rotation) gives, pixel for
// pixel.
vips::VImage shrink_into_box(const vips::VImage &image, int width, int height);
