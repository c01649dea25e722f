#pragma once
// Rows of a composed canvas: a run of its rows as a canvas of its own, and
// where a tall canvas may be cut into parts without cutting a line of text.
#include "stitch_canvas.h"

#include <vector>
#include <vips/vips8>

// The placed images of a canvas that fall into its rows [top, top + rows),
// moved up by top and cut to those rows: composed, the canvas of just those
// rows, with the same pixels. An image is opened only when composed.
std::vector<Placed> placed_rows(const std::vector<Placed> &placed, long long top, long long rows);

// The last row of image that is all one colour (every pixel, alpha
// included, the same), from 0; -1 when there is none. The image is read
// once, top to bottom, a strip at a time, and none of it is kept.
long long last_plain_row(const vips::VImage &image);

// A canvas of width x height, of the given placed images, cut into parts
// of at most most_rows rows. Where the part from row top ends: at the
// canvas's end when the rest fits; else after the last plain row among the
// part's last quarter of rows, so that no line of text is cut; at
// top + most_rows when that quarter has none. Only that quarter is
// composed and read, from placed (which this takes).
long long part_end(int width, long long height, std::vector<Placed> placed, const PixelMode &mode, long long top,
                   long long most_rows);
