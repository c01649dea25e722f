#include "pdf_page_writer.h"

#include "image_files.h"
#include "pdf_context.h"

#include "output_folder.h"
#include "page_deflater.h"
#include "png_filter.h"
#include "png_format.h"
#include "scratch_buffer.h"
#include "text.h"
#include "vips_setup.h"
#include "failure.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// The largest page the PDF format allows is 14,400 points a side. Anything
// larger is a damaged or hostile page.
constexpr double kMaxPagePoints = 14400;

// What went wrong with one page, without naming it: the caller adds the page.
Failure write_fault(const Failure &failure)
{
    return Failure(Text::tr("无法写入：") + failure.reason());
}

// Whether a stop reached the cookie. Another thread sets abort while the
// page is drawn, so it is read atomically.
bool stop_asked(const fz_cookie *cookie)
{
    return cookie && __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED);
}

// A stop asked for while the page was drawn: the page is not kept.
void throw_if_stopped(fz_context *ctx, const fz_cookie *cookie)
{
    if (stop_asked(cookie))
        fz_throw(ctx, FZ_ERROR_ABORT, "stopped");
}

QString points(float length)
{
    return QString::number(double(length), 'f', std::floor(length) == length ? 0 : 1);
}

// MuPDF writes the PNG through this stream, so that a failed write keeps its errno.
struct PngFile {
    FILE *file = nullptr;
    int error = 0;
};

void png_file_write(fz_context *ctx, void *state, const void *data, size_t size)
{
    auto *png = static_cast<PngFile *>(state);
    errno = 0;
    if (size && std::fwrite(data, 1, size, png->file) != size) {
        png->error = errno ? errno : EIO;
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the page file");
    }
}

// A whole page is written here rather than by MuPDF's PNG writer, which
// deflates unfiltered rows with zlib at level 6, most of a conversion's
// time. The rows are filtered (filter_row: as they are or "up") and the page
// is deflated by PageDeflater, which chooses its deflate from what the page is.
constexpr size_t kIdatChunkBytes = 1 << 20;

void write_chunk(fz_context *ctx, fz_output *out, const char *type, const unsigned char *data, size_t size)
{
    auto write = [&](const unsigned char *bytes, size_t count) { fz_write_data(ctx, out, bytes, count); };
    write_png_chunk(write, type, data, size);
}

// Each rendering thread keeps its pixels and compressors from page to page:
// fresh buffers for every page cost nearly as much in page faults as the
// filtering itself. Buffers grown for an unusually large page are let go.
constexpr size_t kKeptScratchBytes = 32 << 20;

struct PngScratch {
    ScratchBuffer samples;  // the page, then its filtered rows
    PageDeflater deflater;

    void trim()
    {
        if (samples.size() > kKeptScratchBytes)
            samples.release();
        deflater.trim(kKeptScratchBytes);
    }
};

thread_local PngScratch png_scratch;

unsigned char *reserve(fz_context *ctx, ScratchBuffer &buffer, size_t size)
{
    unsigned char *data = buffer.reserve(size);
    if (!data)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot allocate the page's pixels");
    return data;
}

// Writes an RGB pixmap without alpha as PNG, the whole image deflated at once.
// The pixmap was drawn with a spare byte before each row (the byte before
// its samples is ours too), where the row's filter type goes: the rows are
// filtered where they lie, from the last up so that the row above is still
// raw, and the pixels are gone afterwards. The file says the resolution the
// page was drawn at, so that a page placed in a document keeps the size of
// the paper.
void write_pixmap_png(fz_context *ctx, fz_output *out, fz_pixmap *pixmap, int dpi)
{
    const int width = fz_pixmap_width(ctx, pixmap);
    const int height = fz_pixmap_height(ctx, pixmap);
    const size_t row_bytes = size_t(width) * 3;
    const size_t stride = size_t(fz_pixmap_stride(ctx, pixmap));
    if (stride != row_bytes + 1)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page was drawn without room for its filter bytes");
    PngScratch &scratch = png_scratch;
    unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    for (size_t y = size_t(height); y-- > 0;) {
        unsigned char *row = samples + stride * y;
        filter_row(row - 1, row, y ? row - stride : nullptr, row_bytes, 3);
    }
    const unsigned char *rows = samples - 1;
    size_t packed_bytes = 0;
    const unsigned char *packed = scratch.deflater.deflate(rows, row_bytes, 3, size_t(height), packed_bytes);
    if (!packed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot compress the page");

    fz_write_data(ctx, out, kPngSignature, sizeof kPngSignature);
    unsigned char header[kPngIhdrBytes];
    png_ihdr(header, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, 2);  // 8-bit RGB
    write_chunk(ctx, out, "IHDR", header, sizeof header);
    unsigned char physical[kPngPhysBytes];
    png_phys(physical, dpi / 25.4, dpi / 25.4);
    write_chunk(ctx, out, "pHYs", physical, sizeof physical);
    for (size_t at = 0; at < packed_bytes; at += kIdatChunkBytes)
        write_chunk(ctx, out, "IDAT", packed + at, std::min(kIdatChunkBytes, packed_bytes - at));
    write_chunk(ctx, out, "IEND", nullptr, 0);
}

// Writes an RGB pixmap without alpha as JPEG, encoded by libvips.
void write_pixmap_jpeg(fz_context *ctx, fz_output *out, fz_pixmap *pixmap, const PageFormat &format)
{
    const int width = fz_pixmap_width(ctx, pixmap);
    const int height = fz_pixmap_height(ctx, pixmap);
    void *encoded = nullptr;
    size_t size = 0;
    bool ok = true;
    ensure_vips();  // a conversion may be the first image work of the process
    try {
        const double per_mm = format.dpi / 25.4;
        vips::VImage::new_from_memory(fz_pixmap_samples(ctx, pixmap), size_t(fz_pixmap_stride(ctx, pixmap)) * height,
                                      width, height, 3, VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()
                      ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                      ->set("xres", per_mm)
                      ->set("yres", per_mm))
            .write_to_buffer(".jpg", &encoded, &size,
                             vips::VImage::option()->set("Q", format.quality)->set("optimize_coding", true));
    } catch (const vips::VError &) {
        vips_error_clear();
        ok = false;
    }
    if (!ok)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot encode the page as JPEG");
    fz_try(ctx)
    {
        fz_write_data(ctx, out, encoded, size);
    }
    fz_always(ctx)
    {
        g_free(encoded);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

// Renders the page under ctm onto `area` and writes it to out as PNG. A page
// whose pixels fit in band_bytes is rendered whole, as MuPDF renders any page;
// a larger one is drawn and written in horizontal bands of at most band_bytes,
// so that even the largest page needs a bounded amount of memory.
void write_page(fz_context *ctx, fz_page *page, fz_matrix ctm, fz_irect area, fz_output *out, long long band_bytes,
                fz_cookie *cookie, const PageFormat &format)
{
    const long long width = area.x1 - area.x0;
    const long long height = area.y1 - area.y0;
    const long long stride = std::max(1LL, width * 3);
    if (stride * height <= band_bytes) {
        PngScratch &scratch = png_scratch;
        fz_pixmap *pixmap = nullptr;
        fz_var(pixmap);
        fz_try(ctx)
        {
            // A PNG page is drawn with a spare byte before each row, for
            // the filter type: its rows need no second buffer.
            const size_t slot = format.jpeg ? size_t(stride) : size_t(width) * 3 + 1;
            unsigned char *samples = reserve(ctx, scratch.samples, slot * size_t(height));
            pixmap = format.jpeg ? draw_whole_page(ctx, page, ctm, area, cookie, samples)
                                 : draw_whole_page(ctx, page, ctm, area, cookie, samples + 1, slot);
            if (format.jpeg)
                write_pixmap_jpeg(ctx, out, pixmap, format);
            else
                write_pixmap_png(ctx, out, pixmap, format.dpi);
        }
        fz_always(ctx)
        {
            fz_drop_pixmap(ctx, pixmap);  // the samples stay the thread's
            scratch.trim();
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        return;
    }
    const long long rows = band_rows(width, band_bytes);
    fz_display_list *list = nullptr;
    fz_band_writer *writer = nullptr;
    fz_pixmap *band = nullptr;
    fz_var(list);
    fz_var(writer);
    fz_var(band);
    fz_try(ctx)
    {
        list = page_display_list(ctx, page, cookie);
        writer = fz_new_png_band_writer(ctx, out);
        for (long long y = area.y0; y < area.y1; y += rows) {
            throw_if_stopped(ctx, cookie);
            const fz_irect strip = fz_make_irect(area.x0, int(y), area.x1, int(std::min<long long>(area.y1, y + rows)));
            if (y == area.y0)
                fz_write_header(ctx, writer, int(width), int(height), 3, 0, format.dpi, format.dpi, 0, fz_device_rgb(ctx),
                                nullptr);
            band = draw_page_band(ctx, list, ctm, strip, cookie);
            fz_write_band(ctx, writer, fz_pixmap_stride(ctx, band), strip.y1 - strip.y0, fz_pixmap_samples(ctx, band));
            fz_drop_pixmap(ctx, band);
            band = nullptr;
        }
        throw_if_stopped(ctx, cookie);
        fz_close_band_writer(ctx, writer);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, band);
        fz_drop_band_writer(ctx, writer);
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

// Writes the page file whole or leaves the old one: the PNG goes to a fresh
// temporary file inside the page-image folder that replaces the page file
// only when complete.
Failure write_page_file(fz_context *ctx, fz_page *page, fz_matrix ctm, fz_irect area, const OutputFolder &folder,
                        const QString &name, long long band_bytes, fz_cookie *cookie, const PageFormat &format)
{
    AtomicFile file(folder, name);
    if (Failure failure = file.open())
        return write_fault(failure);
    PngFile png;
    png.file = file.stream();
    Failure fault;
    fz_output *out = nullptr;
    fz_var(out);
    fz_try(ctx)
    {
        out = fz_new_output(ctx, 0, &png, png_file_write, nullptr, nullptr);
        write_page(ctx, page, ctm, area, out, band_bytes, cookie, format);
        fz_close_output(ctx, out);
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
    }
    fz_catch(ctx)
    {
        fault = png.error ? write_fault(Failure::from_errno(png.error)) : render_fault(ctx);
    }
    // MuPDF draws on past an image it could not get the memory for: such a
    // page is not whole, whatever the drawing said, and its file is not kept.
    if (!stop_asked(cookie))
        if (Failure refused = budget_fault(ctx))
            fault = refused;
    if (!fault) {
        if (Failure failure = file.commit())
            fault = write_fault(failure);
    }
    return fault;
}

}  // namespace

fz_matrix page_transform(int dpi)
{
    const float scale = float(dpi) / 72.0f;
    return fz_pre_rotate(fz_scale(scale, scale), 0.0f);
}

Failure page_size_fault(fz_rect bounds)
{
    if (double(bounds.x1) - bounds.x0 <= kMaxPagePoints + 0.001 && double(bounds.y1) - bounds.y0 <= kMaxPagePoints + 0.001)
        return Failure();
    return Failure(Text::tr("页面太大（%1 × %2 点），超过了PDF格式允许的最大页面（14400 × 14400 点），无法渲染。"
                                  "这一页可能已损坏，请用PDF阅读器检查")
                       .arg(points(bounds.x1 - bounds.x0), points(bounds.y1 - bounds.y0)));
}

Failure render_fault(fz_context *ctx)
{
    if (fz_caught(ctx) == FZ_ERROR_MEMORY)
        return Failure(Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试"));
    return Failure(Text::tr("这一页已损坏，无法渲染。请用PDF阅读器检查这一页，或者换一个完好的PDF文件\n(%1)")
                       .arg(QString::fromUtf8(fz_caught_message(ctx))));
}

Failure budget_fault(fz_context *ctx)
{
    if (!pdf_budget_refused(ctx))
        return Failure();
    return Failure(Text::tr("这一页需要的内存太多（超过 %1 MB），无法渲染：它可能含有极大的图片，或者已损坏。"
                                  "请用PDF阅读器检查这一页")
                       .arg(pdf_budget(ctx) >> 20));
}

namespace {

fz_pixmap *page_pixmap(fz_context *ctx, fz_irect area, unsigned char *samples, size_t stride)
{
    if (!samples)
        return fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), area, nullptr, 0);
    if (!stride)
        return fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), area, nullptr, 0, samples);
    fz_pixmap *pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), area.x1 - area.x0, area.y1 - area.y0,
                                                nullptr, 0, int(stride), samples);
    pixmap->x = area.x0;
    pixmap->y = area.y0;
    return pixmap;
}

// A white pixmap of area (in samples when given) with what run draws on a
// draw device of ctm; a stop throws.
template <typename Run>
fz_pixmap *draw_on_white(fz_context *ctx, fz_matrix ctm, fz_irect area, fz_cookie *cookie, unsigned char *samples,
                         size_t stride, const Run &run)
{
    fz_pixmap *pixmap = page_pixmap(ctx, area, samples, stride);
    fz_device *device = nullptr;
    fz_var(device);
    fz_try(ctx)
    {
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
        device = fz_new_draw_device(ctx, ctm, pixmap);
        run(device);
        fz_close_device(ctx, device);
        throw_if_stopped(ctx, cookie);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_rethrow(ctx);
    }
    return pixmap;
}

}  // namespace

fz_pixmap *draw_whole_page(fz_context *ctx, fz_page *page, fz_matrix ctm, fz_irect area, fz_cookie *cookie,
                           unsigned char *samples, size_t stride)
{
    // As fz_new_pixmap_from_page draws, with the cookie that a stop reaches.
    return draw_on_white(ctx, ctm, area, cookie, samples, stride,
                         [&](fz_device *device) { fz_run_page(ctx, page, device, fz_identity, cookie); });
}

int band_rows(long long width, long long band_bytes)
{
    return int(std::min<long long>(INT_MAX, std::max(1LL, band_bytes / std::max(1LL, width * 3))));
}

fz_display_list *page_display_list(fz_context *ctx, fz_page *page, fz_cookie *cookie)
{
    fz_display_list *list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
    fz_device *device = nullptr;
    fz_var(device);
    fz_try(ctx)
    {
        device = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, device, fz_identity, cookie);
        fz_close_device(ctx, device);
        throw_if_stopped(ctx, cookie);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

fz_pixmap *draw_page_band(fz_context *ctx, fz_display_list *list, fz_matrix ctm, fz_irect band, fz_cookie *cookie,
                          unsigned char *samples, size_t stride)
{
    // The same transform on the device as for a whole page, so that the
    // bands match it pixel for pixel; only what reaches the band is run.
    const fz_rect visible = fz_transform_rect(fz_expand_rect(fz_rect_from_irect(band), 1), fz_invert_matrix(ctm));
    return draw_on_white(ctx, ctm, band, cookie, samples, stride, [&](fz_device *device) {
        fz_run_display_list(ctx, list, device, fz_identity, visible, cookie);
    });
}

// Renders page `index` at the format's resolution in RGB without alpha into
// the file `name` of folder, committed only when the whole page is written.
Failure save_page(fz_context *ctx, fz_document *doc, int index, const OutputFolder &folder, const QString &name,
                  long long band_bytes, fz_cookie *cookie, const PageFormat &format)
{
    pdf_budget_refused(ctx);  // this page's own refusals only
    const fz_matrix ctm = page_transform(format.dpi);
    fz_page *page = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx)
    {
        const Failure fault = render_fault(ctx);
        fz_drop_page(ctx, page);
        return fault;
    }
    const fz_irect area = fz_round_rect(fz_transform_rect(bounds, ctm));
    const long long width = (long long)area.x1 - area.x0, height = (long long)area.y1 - area.y0;
    Failure fault = page_size_fault(bounds);
    if (!fault && format.jpeg && (width * height * 3 > band_bytes || width > kJpegMostSide || height > kJpegMostSide))
        fault = Failure(Text::tr("这一页有 %1 × %2 像素，太大，无法存成jpg。请改用png格式，或降低分辨率")
                            .arg(width)
                            .arg(height));
    if (!fault)
        fault = write_page_file(ctx, page, ctm, area, folder, name, band_bytes, cookie, format);
    fz_drop_page(ctx, page);
    // A refusal while the page loaded (write_page_file has taken its own).
    if (!stop_asked(cookie))
        if (Failure refused = budget_fault(ctx))
            fault = refused;
    return fault;
}
