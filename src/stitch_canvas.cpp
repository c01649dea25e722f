/*
 * Builds stitched images as lazy libvips pipelines, so pixels are computed only when the result is
 * written. Pages are brought to one pixel mode with to_mode and may be padded with on_white_cell;
 * compose then cuts the canvas into horizontal bands, builds each from the images crossing it, and
 * hands them to stack_bands. The stacked image must be read once, top to bottom, because bands are
 * dropped as soon as their rows are done.
 */
#include "stitch_canvas.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using vips::VImage;

namespace {

// 8 <-> 16 bits scales the values, so white stays white (255 <-> 65535).
VImage to_depth(const VImage &bands, bool from_deep, bool deep)
{
    if (from_deep == deep)
        return bands;
    if (deep)
        return (bands.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT);
    // The sum is floating point and the cast truncates, so adding 128 rounds to nearest: 128 gives
    // 0, 129 gives 1 and 65535 gives 255.
    return ((bands + 128) / 257).cast(VIPS_FORMAT_UCHAR);
}

VImage zeros(int width, int height, const PixelMode &mode)
{
    return VImage::black(width, height, VImage::option()->set("bands", mode.bands()))
        .cast(mode.format())
        .copy(VImage::option()->set("interpretation", mode.interpretation()));
}

// Bands of equal width stacked top to bottom, as one lazy image. Unlike
// arrayjoin, it lets go of each band once all its rows have been written,
// so the pages behind it close and free their buffers while the output
// streams on: memory stays flat however many pages go into one image.
struct BandStack {
    std::vector<VImage> bands;  // emptied once written
    std::vector<int> tops;      // first row of each band
    std::vector<int> bottoms;   // row below each band
    int width = 0;
    std::unique_ptr<std::atomic<int>[]> rows_done;
};

// One worker thread's regions on the bands, made when first needed.
struct BandCursor {
    std::vector<VipsRegion *> regions;
    size_t passed = 0;  // regions above this band are released
};

// libvips calls these from C: no exception may leave them.
void *band_start(VipsImage *, void *a, void *)
{
    try {
        auto cursor = std::make_unique<BandCursor>();
        cursor->regions.assign(static_cast<BandStack *>(a)->bands.size(), nullptr);
        return cursor.release();
    } catch (...) {
        return nullptr;
    }
}

int band_stop(void *seq, void *, void *)
{
    auto *cursor = static_cast<BandCursor *>(seq);
    for (VipsRegion *region : cursor->regions)
        if (region)
            g_object_unref(region);
    delete cursor;
    return 0;
}

int band_generate_rows(VipsRegion *out, void *seq, void *a);

int band_generate(VipsRegion *out, void *seq, void *a, void *, gboolean *)
{
    try {
        return band_generate_rows(out, seq, a);
    } catch (...) {
        return -1;
    }
}

// Has each band that the request crosses write straight into out. With tops 0, 100 and 250, a
// request for rows 90 to 259 takes 10 rows from the first band, 150 from the second and 10 from
// the third.
int band_generate_rows(VipsRegion *out, void *seq, void *a)
{
    auto *cursor = static_cast<BandCursor *>(seq);
    auto *stack = static_cast<BandStack *>(a);
    const VipsRect &want = out->valid;
    const int bottom = want.top + want.height;
    const size_t count = stack->tops.size();
    // One thread's requests move down the image: drop what lies above.
    for (; cursor->passed < count && stack->bottoms[cursor->passed] <= want.top; ++cursor->passed) {
        if (VipsRegion *&region = cursor->regions[cursor->passed]) {
            g_object_unref(region);
            region = nullptr;
        }
    }
    // Finds the last band starting at or above want.top; tops begins with 0, so there is one.
    const auto first = std::upper_bound(stack->tops.begin(), stack->tops.end(), want.top) - 1;
    for (size_t i = size_t(first - stack->tops.begin()); i < count && stack->tops[i] < bottom; ++i) {
        const int top = std::max(want.top, stack->tops[i]);
        const int rows = std::min(bottom, stack->bottoms[i]) - top;
        // part counts rows from the band's own top, while prepare_to below places them at their
        // row in the whole image.
        VipsRect part {want.left, top - stack->tops[i], want.width, rows};
        VipsRegion *&region = cursor->regions[i];
        if (!region && !(region = vips_region_new(stack->bands[i].get_image())))
            return -1;
        if (vips_region_prepare_to(region, out, &part, want.left, top))
            return -1;
        // Each row is asked for once, so after a band's last row nobody reads
        // it again: once every thread has passed it, the band and the pages
        // that only it uses close and free their buffers.
        const int height = stack->bottoms[i] - stack->tops[i];
        // Counted only after the pixels are in out, and fetch_add returns the old total, so
        // exactly one thread sees the sum reach height. Narrower requests are not counted; their
        // bands stay until the stack is freed.
        if (want.width == stack->width && stack->rows_done[i].fetch_add(rows) + rows == height)
            stack->bands[i] = VImage();
    }
    return 0;
}

VImage stack_bands(const std::vector<VImage> &bands)
{
    if (bands.size() == 1)
        return bands.front();
    auto *stack = new BandStack;
    stack->bands = bands;
    stack->width = bands.front().width();
    stack->rows_done = std::make_unique<std::atomic<int>[]>(bands.size());
    int height = 0;
    std::vector<VipsImage *> inputs;
    for (const VImage &band : bands) {
        stack->tops.push_back(height);
        height += band.height();
        stack->bottoms.push_back(height);
        inputs.push_back(band.get_image());
    }
    inputs.push_back(nullptr);
    VipsImage *out = vips_image_new();
    // From here on out owns the stack, so the unref on each error path frees it as well.
    g_object_set_data_full(G_OBJECT(out), "lumarel-bands", stack,
                           [](gpointer data) { delete static_cast<BandStack *>(data); });
    const VImage &first = bands.front();
    // Thin strips are requests across the full width, which the row count in band_generate_rows
    // relies on.
    if (vips_image_pipeline_array(out, VIPS_DEMAND_STYLE_THINSTRIP, inputs.data())) {
        g_object_unref(out);
        throw vips::VError();
    }
    // Only the height is a sum; width, band count and format come from the first band, so all
    // bands must agree in them.
    vips_image_init_fields(out, first.width(), height, first.bands(), first.format(), VIPS_CODING_NONE,
                           first.interpretation(), 1.0, 1.0);
    if (vips_image_generate(out, band_start, band_generate, band_stop, stack, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return VImage(out);
}

}  // namespace

PixelMode mode_of(const VImage &image)
{
    PixelMode mode;
    mode.colours = image.bands() >= 3 ? 3 : 1;
    mode.alpha = image.bands() == 2 || image.bands() >= 4;
    mode.deep = image.format() == VIPS_FORMAT_USHORT;
    return mode;
}

VImage to_mode(const VImage &page, const PixelMode &mode)
{
    const PixelMode from = mode_of(page);
    const bool plain = page.format() == VIPS_FORMAT_UCHAR || page.format() == VIPS_FORMAT_USHORT;
    // The band count is compared as well, because mode_of gives five bands the same mode as four.
    if (from == mode && plain && page.bands() == mode.bands())
        return page;
    VImage colour = page.extract_band(0, VImage::option()->set("n", from.colours));
    // mode_of reports such formats as not deep, so they continue as 8 bits.
    if (!plain)
        colour = colour.cast(VIPS_FORMAT_UCHAR);
    colour = to_depth(colour, from.deep, mode.deep);
    if (from.colours == 1 && mode.colours == 3) {
        colour = VImage::bandjoin({colour, colour, colour});
    } else if (from.colours == 3 && mode.colours == 1) {
        const VImage luma = VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114);
        // The weights give fractions and a cast would cut them: pure green, 255 * 0.587 = 149.685,
        // is rounded to 150.
        colour = colour.recomb(luma).rint().cast(mode.format());
    }
    if (mode.alpha) {
        if (from.alpha) {
            VImage alpha = page[from.colours];
            if (!plain)
                alpha = alpha.cast(VIPS_FORMAT_UCHAR);
            colour = colour.bandjoin(to_depth(alpha, from.deep, mode.deep));
        } else {
            colour = colour.bandjoin_const({mode.deep ? 65535.0 : 255.0});
        }
    }
    return colour.cast(mode.format()).copy(VImage::option()->set("interpretation", mode.interpretation()));
}

VImage white_tile(int width, int height, const PixelMode &mode)
{
    const VImage white = (VImage::black(width, height, VImage::option()->set("bands", 3)) + 255)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return to_mode(white, mode);
}

VImage on_white_cell(const VImage &page, int cell_width, int cell_height, const PixelMode &mode)
{
    if (page.width() == cell_width && page.height() == cell_height)
        return page;
    // The page sits at the top left. The single background value applies to every band, alpha
    // included, so the padding is opaque white.
    return page.embed(0, 0, cell_width, cell_height,
                      VImage::option()
                          ->set("extend", VIPS_EXTEND_BACKGROUND)
                          ->set("background", std::vector<double> {mode.deep ? 65535.0 : 255.0}));
}

VImage compose(int width, int height, const std::vector<Placed> &placed, const PixelMode &mode)
{
    // Cuts fall at every top and bottom edge: images at rows 0 to 59 and 40 to 99 of a canvas 100
    // high give cuts 0, 40, 60, 100 and thus three bands.
    std::vector<long long> cuts {0, height};
    std::vector<const Placed *> visible;
    for (const Placed &p : placed) {
        if (p.x >= width || p.y >= height)
            continue;
        visible.push_back(&p);
        cuts.push_back(p.y);
        cuts.push_back(std::min<long long>(height, p.y + p.image.height()));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<VImage> bands;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const int top = int(cuts[c]), rows = int(cuts[c + 1] - cuts[c]);
        std::vector<const Placed *> here;
        // With a cut at every edge, an image either fills a band's height or misses it entirely.
        for (const Placed *p : visible)
            if (p->y <= top && p->y + p->image.height() >= top + rows)
                here.push_back(p);
        auto part = [&](const Placed *p) {
            // Clips at the right edge: an image 30 wide at x 90 on a canvas of 100 keeps 10
            // columns.
            const int cols = int(std::min<long long>(p->image.width(), width - p->x));
            if (p->y == top && rows == p->image.height() && cols == p->image.width())
                return p->image;
            return p->image.crop(0, int(top - p->y), cols, rows);
        };
        // An image across the whole band hides everything placed before it.
        size_t first = 0;
        VImage band;
        for (size_t i = here.size(); i-- > 0;) {
            if (here[i]->x == 0 && here[i]->image.width() >= width) {
                band = part(here[i]);
                first = i + 1;
                break;
            }
        }
        // A covering image would have set first to at least 1.
        if (first == 0)
            band = zeros(width, rows, mode);
        // insert overwrites pixels instead of blending them, so later images win where they
        // overlap.
        for (size_t i = first; i < here.size(); ++i)
            band = band.insert(part(here[i]), int(here[i]->x), 0);
        bands.push_back(band);
    }
    return stack_bands(bands);
}
