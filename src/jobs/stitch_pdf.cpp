#include "stitch_pdf.h"

#include "pdf_context.h"
#include "pdf_page_writer.h"
#include "pdf_pages.h"
#include "text.h"

extern "C" {
#include <mupdf/fitz.h>
}

StitchPdf::StitchPdf(PdfInit &pdf_init, int dpi)
    : path_(pdf_init.file_path),
      ctx_(pdf_init.ctx),
      doc_(pdf_init.doc),
      page_count_(pdf_init.page_num),
      dpi_(dpi)
{
    pdf_init.ctx = nullptr;
    pdf_init.doc = nullptr;
}

StitchPdf::~StitchPdf()
{
    if (ctx_) {
        fz_drop_document(ctx_, doc_);
        drop_pdf_context(ctx_);
    }
}

void StitchPdf::stop()
{
    cookie_.abort = 1;
}

vips::VImage StitchPdf::draw(int index, int width, int height)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    pdf_budget_refused(ctx_);  // this page's own refusals only
    const fz_matrix ctm = page_transform(dpi_);
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    QString reason;
    vips::VImage image;
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx_)
    {
        page = fz_load_page(ctx_, doc_, index);
        const fz_irect area = fz_round_rect(fz_transform_rect(fz_bound_page(ctx_, page), ctm));
        // The layout was made from the sizes read when the job started.
        if (area.x1 - area.x0 != width || area.y1 - area.y0 != height)
            fz_throw(ctx_, FZ_ERROR_GENERIC, "the page changed while it was being stitched");
        pixmap = draw_whole_page(ctx_, page, ctm, area, &cookie_);
    }
    fz_catch(ctx_)
    {
        reason = render_fault(ctx_).reason();
    }
    if (reason.isEmpty())
        reason = budget_fault(ctx_).reason();
    if (reason.isEmpty()) {
        try {
            const double per_mm = dpi_ / 25.4;
            // A copy of its own: the pixmap goes before libvips reads the rows.
            VipsImage *copied = vips_image_new_from_memory_copy(
                fz_pixmap_samples(ctx_, pixmap), size_t(fz_pixmap_stride(ctx_, pixmap)) * size_t(height), width,
                height, 3, VIPS_FORMAT_UCHAR);
            if (!copied)
                throw vips::VError();
            image = vips::VImage(copied).copy(vips::VImage::option()
                                  ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                                  ->set("xres", per_mm)
                                  ->set("yres", per_mm));
        } catch (const vips::VError &) {
            vips_error_clear();
            reason = Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试");
        }
    }
    fz_drop_pixmap(ctx_, pixmap);
    fz_drop_page(ctx_, page);
    if (!reason.isEmpty()) {
        if (!cookie_.abort)  // a stopped page is not a damaged one
            faults_.emplace(index, reason);
        vips_error("stitch", "page %d cannot be drawn", index + 1);
        throw vips::VError();
    }
    return image;
}

QString StitchPdf::fault(int index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = faults_.find(index);
    return found == faults_.end() ? QString() : found->second;
}

Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes, Pages *pages)
{
    const std::lock_guard<std::mutex> lock(pdf->mutex_);
    fz_context *ctx = pdf->ctx_;
    const fz_matrix ctm = page_transform(pdf->dpi_);
    const double per_mm = pdf->dpi_ / 25.4;
    for (const int index : indexes) {
        fz_page *page = nullptr;
        fz_rect bounds = fz_empty_rect;
        QString reason;
        fz_var(page);
        fz_try(ctx)
        {
            page = fz_load_page(ctx, pdf->doc_, index);
            bounds = fz_bound_page(ctx, page);
        }
        fz_catch(ctx)
        {
            reason = render_fault(ctx).reason();
        }
        fz_drop_page(ctx, page);
        const fz_irect area = fz_round_rect(fz_transform_rect(bounds, ctm));
        const long long width = (long long)area.x1 - area.x0, height = (long long)area.y1 - area.y0;
        if (reason.isEmpty())
            reason = page_size_fault(bounds).reason();
        if (reason.isEmpty() && (width <= 0 || height <= 0))
            reason = Text::tr("页面是空的（没有宽度或高度），无法拼接。这一页可能已损坏，请用PDF阅读器检查");
        if (!reason.isEmpty())
            return Failure(Text::tr("第%1页（PDF文件“%2”）无法读取，什么也没有生成：%3")
                               .arg(index + 1)
                               .arg(pdf->path_, reason));
        StitchPage stitch;
        stitch.path = pdf->path_;
        stitch.pdf = pdf;
        stitch.pdf_index = index;
        stitch.width = int(width);
        stitch.height = int(height);
        stitch.mode.colours = 3;
        stitch.xres = per_mm;
        stitch.yres = per_mm;
        pages->push_back(std::move(stitch));
    }
    return Failure();
}

QString pdf_page_fault(const Pages &pages, size_t first, size_t count, const QString &output)
{
    for (size_t i = first; i < first + count && i < pages.size(); ++i) {
        const StitchPage &page = pages[i];
        if (!page.pdf)
            continue;
        const QString fault = page.pdf->fault(page.pdf_index);
        if (!fault.isEmpty())
            return Text::tr("第%1页（PDF文件“%2”）无法渲染，“%3”没有生成：%4")
                .arg(page.pdf_index + 1)
                .arg(page.pdf->path(), output, fault);
    }
    return QString();
}
