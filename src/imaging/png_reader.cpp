#include "png_reader.h"

#include "png_decoder.h"
#include "png_inflated.h"
#include "vips_setup.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// One page image's file, opened at its first rows and closed after its last.
// Rows are decoded in order. A plain page keeps all its inflated rows until
// the image goes; otherwise the latest rows stay in a small ring. Either way
// threads asking for neighbouring strips in any order are served.
struct PngSource {
    QByteArray native;
    PngHeader header;
    std::shared_ptr<PngFailures> failures;
    std::mutex mutex;
    std::unique_ptr<PngDecoder> decoder;
    std::unique_ptr<InflatedPng> inflated;
    std::vector<unsigned char> whole;  // an interlaced image, decoded at once
    std::vector<unsigned char> ring;   // the latest rows decoded, row y at y % ring_rows
    int ring_rows = 0;
    size_t row_bytes = 0;
    int next = 0;                      // first row not yet decoded
    bool done = false;
    bool counted = false;
    Failure error;

    // Called by libvips from C: no exception may leave it.
    static int generate(VipsRegion *out, void *, void *a, void *, gboolean *)
    {
        try {
            return static_cast<PngSource *>(a)->fill(out);
        } catch (...) {
            vips_error("png", "out of memory");
            return -1;
        }
    }

    int fill(VipsRegion *out)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const VipsRect &r = out->valid;
        if (!error && !decoder && !inflated && !done)
            open();
        if (!error && inflated) {
            decode_to(r.top + r.height);
        } else if (!error && whole.empty()) {
            if (r.height > ring_rows / 2)
                grow(2 * r.height);
            if (r.top < next - ring_rows)
                error = Failure(QStringLiteral("rows asked for out of order"));
            else if (r.top + r.height > next)
                decode_to(r.top + r.height);
        }
        if (error) {
            if (failures && !counted)
                ++failures->count;
            counted = true;
            vips_error("png", "%s: %s", native.constData(), error.reason().toUtf8().constData());
            return -1;
        }
        const size_t pixel = size_t(header.bands) * (header.deep ? 2 : 1);
        for (int y = r.top; y < r.top + r.height; ++y) {
            const unsigned char *row = inflated        ? inflated->row(y)
                                       : whole.empty() ? ring.data() + size_t(y % ring_rows) * row_bytes
                                                       : whole.data() + size_t(y) * row_bytes;
            std::memcpy(VIPS_REGION_ADDR(out, r.left, y), row + size_t(r.left) * pixel, size_t(r.width) * pixel);
        }
        return 0;
    }

    void open()
    {
        row_bytes = png_row_bytes(header);
        if (InflatedPng::suits(header)) {
            inflated = std::make_unique<InflatedPng>();
            error = inflated->open(native, header);
            if (error)
                release();
            return;
        }
        // About 2 MB of rows, enough for the strips of every thread, and never
        // more rows than the image has: a ring is then no larger than the data
        // can fill.
        grow(int(std::clamp<size_t>((2u << 20) / std::max<size_t>(row_bytes, 1), 64, 4096)));
        decoder = std::make_unique<PngDecoder>();
        error = decoder->open(native);
        const PngHeader &now = decoder->header();
        if (!error && (now.width != header.width || now.height != header.height || now.bands != header.bands
                       || now.deep != header.deep))
            error = Failure(QStringLiteral("the file changed while it was read"));
        else if (!error && !(error = decoder->start(&whole)) && header.interlaced)
            release();  // decoded whole, up to the file's end
        if (error)
            release();
    }

    // Makes room for at least rows rows, keeping the ones decoded.
    void grow(int rows)
    {
        rows = std::min(rows, header.height);
        if (!whole.empty() || rows <= ring_rows)
            return;
        std::vector<unsigned char> bigger(size_t(rows) * row_bytes);
        for (int y = std::max(0, next - ring_rows); y < next; ++y)
            std::memcpy(bigger.data() + size_t(y % rows) * row_bytes, ring.data() + size_t(y % ring_rows) * row_bytes,
                        row_bytes);
        ring.swap(bigger);
        ring_rows = rows;
    }

    // Decodes the rows up to end into the ring.
    void decode_to(int end)
    {
        for (; next < end; ++next) {
            if (inflated)
                error = inflated->next_row();
            else if (decoder)
                error = decoder->next_row(ring.data() + size_t(next % ring_rows) * row_bytes);
            else
                error = Failure(QStringLiteral("no more rows in the file"));
            if (error) {
                release();
                return;
            }
            if (next + 1 == header.height) {  // the file is read; inflated rows stay for the readers
                decoder.reset();
                done = true;
            }
        }
    }

    // Decodes what no reader asked for, up to the file's end.
    bool complete()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error && !decoder && !inflated && !done)
            open();
        if (!error && whole.empty())
            decode_to(header.height);
        return !error;
    }

    // The file is closed as soon as nothing more is read from it.
    void release()
    {
        decoder.reset();
        inflated.reset();
        done = true;
    }
};


}  // namespace

vips::VImage png_image(const QByteArray &native, const PngHeader &header, std::shared_ptr<PngFailures> failures)
{
    auto *source = new PngSource;
    source->native = native;
    source->header = header;
    source->failures = std::move(failures);
    VipsImage *out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), "lumarel-png", source,
                           [](gpointer data) { delete static_cast<PngSource *>(data); });
    VipsInterpretation interpretation;
    if (header.bands < 3)
        interpretation = header.deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
    else
        interpretation = header.deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    vips_image_init_fields(out, header.width, header.height, header.bands,
                           header.deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, interpretation,
                           header.xres > 0 ? header.xres : kNoResolution, header.yres > 0 ? header.yres : kNoResolution);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, nullptr)
        || vips_image_generate(out, nullptr, &PngSource::generate, nullptr, source, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    // Marked as libvips marks its own sequential loads, so that the
    // operations after it (a shrink) keep the rows they need twice.
    vips_image_set_int(out, VIPS_META_SEQUENTIAL, 1);
    return vips::VImage(out);
}

bool png_image_complete(const vips::VImage &image)
{
    auto *source = static_cast<PngSource *>(g_object_get_data(G_OBJECT(image.get_image()), "lumarel-png"));
    return source && source->complete();
}

vips::VImage open_png(const QByteArray &native)
{
    const Result<PngHeader> header = read_png_header(native);
    if (!header) {
        vips_error("png", "%s: %s", native.constData(), header.failure.reason().toUtf8().constData());
        throw vips::VError();
    }
    return png_image(native, header.value);
}

bool png_decodes(const QByteArray &native)
{
    const Result<PngHeader> header = read_png_header(native);
    if (!header)
        return false;
    PngSource source;
    source.native = native;
    source.header = header.value;
    return source.complete();
}
