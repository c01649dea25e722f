#include "stitch_canvas.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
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
    return ((bands + 128) / 257).cast(VIPS_FORMAT_UCHAR);
}

VImage zeros(int width, int height, const PixelMode &mode)
{
    return VImage::black(width, height, VImage::option()->set("bands", mode.bands()))
        .cast(mode.format())
        .copy(VImage::option()->set("interpretation", mode.interpretation()));
}

// One horizontal band of the canvas: the placed images that cover all its
// rows, in placing order, from the last one across the whole band on.
struct BandPlan {
    int top = 0;
    int rows = 0;
    std::vector<size_t> items;
    bool on_zeros = true;  // no image spans the whole band
};

// The cut of a placed image that falls into a band.
VImage band_part(const VImage &image, const Placed &p, int top, int rows, int width)
{
    const int cols = int(std::min<long long>(p.width, width - p.x));
    if (p.y == top && rows == p.height && cols == p.width)
        return image;
    return image.crop(0, int(top - p.y), cols, rows);
}

// Bands of equal width stacked top to bottom, as one lazy image. A band is
// made when its first rows are asked for and let go once all its rows have
// been written, and so are the placed images it needs: the pages behind it
// are opened late and closed early, and memory stays flat however many
// pages go into one image.
struct BandStack {
    int width = 0;
    PixelMode mode;
    std::vector<Placed> placed;
    std::vector<BandPlan> plans;
    std::vector<int> tops;      // first row of each band
    std::vector<int> bottoms;   // row below each band
    std::unique_ptr<std::atomic<int>[]> rows_done;
    std::mutex mutex;           // guards what follows
    std::vector<VImage> bands;  // made when first needed, emptied once written
    std::vector<VImage> opened; // placed images in use
    std::vector<int> users;     // bands not yet written that need each placed image

    // Band i, made if needed; the stack keeps a reference while it is in use.
    VipsImage *band(size_t i)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (bands[i].is_null())
            bands[i] = make(plans[i]);
        return bands[i].get_image();
    }

    void written(size_t i)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        bands[i] = VImage();
        for (size_t item : plans[i].items)
            if (--users[item] == 0)
                opened[item] = VImage();
    }

    VImage make(const BandPlan &plan)
    {
        VImage band = plan.on_zeros ? zeros(width, plan.rows, mode) : VImage();
        for (size_t item : plan.items) {
            const Placed &p = placed[item];
            if (opened[item].is_null())
                opened[item] = p.open();
            const VImage part = band_part(opened[item], p, plan.top, plan.rows, width);
            band = band.is_null() ? part : band.insert(part, int(p.x), 0);
        }
        return band;
    }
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
        cursor->regions.assign(static_cast<BandStack *>(a)->plans.size(), nullptr);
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
    } catch (const vips::VError &) {
        return -1;  // libvips already holds the message
    } catch (...) {
        vips_error("stitch", "out of memory");
        return -1;
    }
}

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
    const auto first = std::upper_bound(stack->tops.begin(), stack->tops.end(), want.top) - 1;
    for (size_t i = size_t(first - stack->tops.begin()); i < count && stack->tops[i] < bottom; ++i) {
        const int top = std::max(want.top, stack->tops[i]);
        const int rows = std::min(bottom, stack->bottoms[i]) - top;
        VipsRect part {want.left, top - stack->tops[i], want.width, rows};
        VipsRegion *&region = cursor->regions[i];
        if (!region && !(region = vips_region_new(stack->band(i))))
            return -1;
        if (vips_region_prepare_to(region, out, &part, want.left, top))
            return -1;
        // Each row is asked for once, so after a band's last row nobody reads
        // it again: once every thread has passed it, the band and the pages
        // that only it uses close and free their buffers.
        const int height = stack->bottoms[i] - stack->tops[i];
        if (want.width == stack->width && stack->rows_done[i].fetch_add(rows) + rows == height)
            stack->written(i);
    }
    return 0;
}

VImage stack_bands(std::unique_ptr<BandStack> stack, int height)
{
    const size_t count = stack->plans.size();
    stack->opened.resize(stack->placed.size());
    if (count == 1)
        return stack->make(stack->plans.front());
    stack->rows_done = std::make_unique<std::atomic<int>[]>(count);
    stack->bands.resize(count);
    stack->users.assign(stack->placed.size(), 0);
    for (const BandPlan &plan : stack->plans) {
        stack->tops.push_back(plan.top);
        stack->bottoms.push_back(plan.top + plan.rows);
        for (size_t item : plan.items)
            ++stack->users[item];
    }
    const PixelMode mode = stack->mode;
    const int width = stack->width;
    BandStack *data = stack.release();
    VipsImage *out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), "lumarel-bands", data,
                           [](gpointer p) { delete static_cast<BandStack *>(p); });
    vips_image_init_fields(out, width, height, mode.bands(), mode.format(), VIPS_CODING_NONE,
                           mode.interpretation(), 1.0, 1.0);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, nullptr)
        || vips_image_generate(out, band_start, band_generate, band_stop, data, nullptr)) {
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
    if (from == mode && plain && page.bands() == mode.bands())
        return page;
    VImage colour = page.extract_band(0, VImage::option()->set("n", from.colours));
    if (!plain)
        colour = colour.cast(VIPS_FORMAT_UCHAR);
    colour = to_depth(colour, from.deep, mode.deep);
    if (from.colours == 1 && mode.colours == 3) {
        colour = VImage::bandjoin({colour, colour, colour});
    } else if (from.colours == 3 && mode.colours == 1) {
        const VImage luma = VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114);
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
    return page.embed(0, 0, cell_width, cell_height,
                      VImage::option()
                          ->set("extend", VIPS_EXTEND_BACKGROUND)
                          ->set("background", std::vector<double> {mode.deep ? 65535.0 : 255.0}));
}

VImage compose(int width, int height, std::vector<Placed> placed, const PixelMode &mode)
{
    std::vector<long long> cuts {0, height};
    std::vector<size_t> visible;
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed &p = placed[i];
        if (p.x >= width || p.y >= height)
            continue;
        visible.push_back(i);
        cuts.push_back(p.y);
        cuts.push_back(std::min<long long>(height, p.y + p.height));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    auto stack = std::make_unique<BandStack>();
    stack->width = width;
    stack->mode = mode;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        BandPlan plan;
        plan.top = int(cuts[c]);
        plan.rows = int(cuts[c + 1] - cuts[c]);
        std::vector<size_t> here;
        for (size_t i : visible) {
            const Placed &p = placed[i];
            if (p.y <= plan.top && p.y + p.height >= plan.top + plan.rows)
                here.push_back(i);
        }
        // An image across the whole band hides everything placed before it.
        size_t first = 0;
        for (size_t i = here.size(); i-- > 0;) {
            const Placed &p = placed[here[i]];
            if (p.x == 0 && p.width >= width) {
                first = i;
                plan.on_zeros = false;
                break;
            }
        }
        plan.items.assign(here.begin() + long(first), here.end());
        stack->plans.push_back(std::move(plan));
    }
    stack->placed = std::move(placed);
    return stack_bands(std::move(stack), height);
}
