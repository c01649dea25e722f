#include "stitch_pdf.h"

#include "pdf_context.h"
#include "pdf_page_writer.h"
#include "pdf_pages.h"
#include "scratch_buffer.h"
#include "text.h"

#include <QThread>
#include <algorithm>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// Pages drawn ahead of the stitcher: one per helper and one more, and no
// more bytes than this unless nothing else is held.
constexpr size_t kAheadBytes = size_t(96) << 20;

}  // namespace

// Page buffers lent to libvips without a copy and taken back when its image
// closes: a fresh buffer for every page cost more in page faults and copying
// than the drawing. A few are kept for the next pages.
class PageBuffers {
public:
    ~PageBuffers()
    {
        for (const auto &kept : free_)
            std::free(kept.first);
    }
    unsigned char *take(size_t bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (auto kept = free_.begin(); kept != free_.end(); ++kept) {
                if (kept->second == bytes) {
                    unsigned char *buffer = kept->first;
                    free_.erase(kept);
                    return buffer;
                }
            }
        }
        return allocate_whole(bytes);
    }
    void give_back(unsigned char *buffer, size_t bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() < kKept)
            free_.emplace_back(buffer, bytes);
        else
            std::free(buffer);
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex mutex_;
    std::vector<std::pair<unsigned char *, size_t>> free_;
};

namespace {

struct Lent {
    std::shared_ptr<PageBuffers> buffers;
    unsigned char *buffer;
    size_t bytes;
};

void take_back(VipsImage *, Lent *lent)
{
    lent->buffers->give_back(lent->buffer, lent->bytes);
    delete lent;
}

}  // namespace

struct StitchPdf::Helper {
    std::thread thread;
    fz_cookie cookie {};
};

StitchPdf::StitchPdf(PdfInit &pdf_init, int dpi)
    : path_(pdf_init.file_path),
      password_(pdf_init.password),
      page_count_(pdf_init.page_num),
      dpi_(dpi),
      ctx_(pdf_init.ctx),
      doc_(pdf_init.doc),
      buffers_(std::make_shared<PageBuffers>())
{
    pdf_init.ctx = nullptr;
    pdf_init.doc = nullptr;
}

StitchPdf::~StitchPdf()
{
    stop();
    for (const auto &helper : helpers_)
        helper->thread.join();
    if (ctx_) {
        fz_drop_document(ctx_, doc_);
        drop_pdf_context(ctx_);
    }
}

void StitchPdf::stop()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    cookie_.abort = 1;
    for (const auto &helper : helpers_)
        helper->cookie.abort = 1;
    changed_.notify_all();
}

StitchPdf::Drawn StitchPdf::draw_on(fz_context *ctx, fz_document *doc, fz_cookie *cookie, int index, int width,
                                    int height) const
{
    pdf_budget_refused(ctx);  // this page's own refusals only
    const fz_matrix ctm = page_transform(dpi_);
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    Drawn drawn;
    const size_t bytes = size_t(width) * size_t(height) * 3;
    unsigned char *samples = buffers_->take(bytes);
    fz_var(samples);
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx)
    {
        if (!samples)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot allocate the page");
        page = fz_load_page(ctx, doc, index);
        const fz_irect area = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        // The layout was made from the sizes read when the job started.
        if (area.x1 - area.x0 != width || area.y1 - area.y0 != height)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page changed while it was being stitched");
        pixmap = draw_whole_page(ctx, page, ctm, area, cookie, samples);
    }
    fz_catch(ctx)
    {
        drawn.reason = render_fault(ctx).reason();
    }
    if (drawn.reason.isEmpty())
        drawn.reason = budget_fault(ctx).reason();
    fz_drop_pixmap(ctx, pixmap);  // the samples are the buffer's
    fz_drop_page(ctx, page);
    VipsImage *lent = drawn.reason.isEmpty()
                          ? vips_image_new_from_memory(samples, bytes, width, height, 3, VIPS_FORMAT_UCHAR)
                          : nullptr;
    if (!lent) {
        if (samples)
            buffers_->give_back(samples, bytes);
        if (drawn.reason.isEmpty()) {
            vips_error_clear();
            drawn.reason = Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试");
        }
        return drawn;
    }
    Lent *loan = new Lent {buffers_, samples, bytes};
    g_signal_connect(lent, "postclose", G_CALLBACK(take_back), loan);
    try {
        const double per_mm = dpi_ / 25.4;
        drawn.image = vips::VImage(lent).copy(vips::VImage::option()
                                                  ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                                                  ->set("xres", per_mm)
                                                  ->set("yres", per_mm));
    } catch (const vips::VError &) {
        vips_error_clear();
        drawn.reason = Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试");
    }
    return drawn;
}

bool StitchPdf::room_ahead() const
{
    if (next_ >= ahead_.size() || next_ >= used_ + helpers_.size() + 1)
        return false;
    return held_bytes_ == 0 || held_bytes_ + ahead_[next_].bytes <= kAheadBytes;
}

void StitchPdf::help(Helper *helper)
{
    fz_context *ctx = new_pdf_context();
    fz_document *doc = ctx ? open_pdf_again(ctx, path_, password_, page_count_) : nullptr;
    while (doc) {
        size_t at = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || next_ >= ahead_.size() || room_ahead(); });
            if (stopping_ || next_ >= ahead_.size())
                break;
            at = next_++;
            if (ahead_[at].state != State::Waiting)
                continue;  // the stitcher draws it itself
            ahead_[at].state = State::Drawing;
            held_bytes_ += ahead_[at].bytes;
        }
        const Ahead &page = ahead_[at];  // its place in the vector does not change
        Drawn drawn = draw_on(ctx, doc, &helper->cookie, page.index, page.width, page.height);
        const std::lock_guard<std::mutex> lock(mutex_);
        ahead_[at].drawn = std::move(drawn);
        ahead_[at].state = State::Done;
        changed_.notify_all();
    }
    if (doc)
        fz_drop_document(ctx, doc);
    drop_pdf_context(ctx);
}

void StitchPdf::take_fault(int index, const QString &reason)
{
    if (!stopping_)  // a stopped page is not a damaged one
        faults_.emplace(index, reason);
}

vips::VImage StitchPdf::draw(int index, int width, int height)
{
    Drawn drawn;
    bool drawn_ahead = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (helpers_.empty() && !stopping_ && ahead_.size() > 1) {
            // One core is the stitcher's, which draws what no helper has started.
            const int count = std::max(1, std::min(QThread::idealThreadCount() - 1, int(ahead_.size()) - 1));
            for (int i = 0; i < count; ++i) {
                helpers_.push_back(std::make_unique<Helper>());
                Helper *helper = helpers_.back().get();
                helper->thread = std::thread([this, helper] { help(helper); });
            }
        }
        // The first of this page's places not yet taken: the pages come nearly in order.
        const auto open_place = [&](size_t from) {
            while (from < ahead_.size() && (ahead_[from].index != index || ahead_[from].state == State::Taken))
                ++from;
            return from;
        };
        size_t at = open_place(used_ > helpers_.size() + 1 ? used_ - helpers_.size() - 1 : 0);
        if (at == ahead_.size())
            at = open_place(0);
        if (at < ahead_.size()) {
            used_ = std::max(used_, at + 1);
            changed_.notify_all();
            Ahead &page = ahead_[at];
            changed_.wait(lock, [&] { return page.state != State::Drawing; });
            if (page.state == State::Done) {
                drawn = std::move(page.drawn);
                page.drawn = Drawn();
                held_bytes_ -= page.bytes;
                drawn_ahead = true;
                changed_.notify_all();
            }
            page.state = State::Taken;
        }
    }
    if (!drawn_ahead) {
        const std::lock_guard<std::mutex> own(own_mutex_);
        drawn = draw_on(ctx_, doc_, &cookie_, index, width, height);
    }
    if (!drawn.reason.isEmpty()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            take_fault(index, drawn.reason);
        }
        vips_error("stitch", "page %d cannot be drawn", index + 1);
        throw vips::VError();
    }
    return drawn.image;
}

QString StitchPdf::fault(int index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = faults_.find(index);
    return found == faults_.end() ? QString() : found->second;
}

Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes, Pages *pages)
{
    const std::lock_guard<std::mutex> own(pdf->own_mutex_);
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
        StitchPdf::Ahead ahead;
        ahead.index = index;
        ahead.width = int(width);
        ahead.height = int(height);
        ahead.bytes = size_t(width) * size_t(height) * 3;
        const std::lock_guard<std::mutex> lock(pdf->mutex_);
        pdf->ahead_.push_back(std::move(ahead));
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
