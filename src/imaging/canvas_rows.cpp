/*
 * Picks the cut between parts of a tall canvas by looking at a small window of its rows: part_end
 * has placed_rows trim the images to that window, composes them, and lets last_plain_row stream
 * the result through a libvips sink.
 */
#include "canvas_rows.h"

#include <algorithm>
#include <cstring>

using vips::VImage;

std::vector<Placed> placed_rows(const std::vector<Placed> &placed, long long top, long long rows)
{
    std::vector<Placed> cut;
    for (const Placed &p : placed) {
        const long long from = std::max(p.y, top);
        const long long to = std::min(p.y + p.height, top + rows);
        if (from >= to)
            continue;
        // With p.y 100, height 50, top 120 and rows 20, skip and count are both 20 and the new y
        // is 0.
        const int skip = int(from - p.y);
        const int count = int(to - from);
        // Captures copies, not p, since the opener is called after this loop has moved on.
        auto open = [open = p.open, skip, count, width = p.width, height = p.height] {
            const VImage image = open();
            return skip == 0 && count == height ? image : image.crop(0, skip, width, count);
        };
        cut.push_back({open, p.width, count, p.x, from - top});
    }
    return cut;
}

namespace {

struct PlainRows {
    long long last = -1;
};

// libvips calls it from C, strip after strip in order.
int note_plain_rows(VipsRegion *region, VipsRect *area, void *a)
{
    auto *rows = static_cast<PlainRows *>(a);
    const size_t pixel = VIPS_IMAGE_SIZEOF_PEL(region->im);
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto *row = reinterpret_cast<const unsigned char *>(VIPS_REGION_ADDR(region, area->left, y));
        bool plain = true;
        for (int x = 1; x < area->width && plain; ++x)
            plain = std::memcmp(row, row + size_t(x) * pixel, pixel) == 0;
        // Rows arrive top to bottom, so overwriting leaves the lowest plain one.
        if (plain)
            rows->last = y;
    }
    return 0;
}

}  // namespace

long long last_plain_row(const VImage &image)
{
    PlainRows rows;
    if (vips_sink_disc(image.get_image(), note_plain_rows, &rows))
        throw vips::VError();
    return rows.last;
}

long long part_end(int width, long long height, std::vector<Placed> placed, const PixelMode &mode, long long top,
                   long long most_rows)
{
    if (height - top <= most_rows)
        return height;
    // At least one row, even when most_rows is below 4.
    const long long quarter = std::max<long long>(1, most_rows / 4);
    const long long from = top + most_rows - quarter;
    const VImage window = compose(width, int(quarter), placed_rows(placed, from, quarter), mode);
    const long long plain = last_plain_row(window);
    // The end is exclusive: with top 0 and most_rows 1000, from is 750, and plain 100 gives 851,
    // keeping row 850 in this part.
    return plain >= 0 ? from + plain + 1 : top + most_rows;
}
