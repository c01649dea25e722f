#include "stitch_pdf.h"

#include "pdf_context.h"
#include "pdf_page_writer.h"
#include "pdf_pages.h"
#include "scratch_buffer.h"
#include "text.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// Pieces (pages, or bands of large pages) drawn ahead of the stitcher: no
// more bytes than this unless nothing else is held. No piece is larger than
// a band.
constexpr size_t kAheadBytes = size_t(96) << 20;

// A document keeps every object it has read (the page tree, each page's
// dictionaries and resources), about 2.5 kB a page: each context opens its
// copy again after this many pages, so that a book of thousands of pages
// takes what one of a hundred does.
constexpr long long kPagesPerOpening = 128;
constexpr size_t kLeastStoreBytes = size_t(1) << 20;

long long band_bytes_in_force()
{
    bool set = false;
    const long long bytes = qEnvironmentVariable("LUMAREL_STITCH_BAND_BYTES").toLongLong(&set);
    return set && bytes > 0 ? bytes : kPageBandBytes;
}

}  // namespace

// Page buffers lent to libvips without a copy and taken back when its image
// closes: a fresh buffer for every page cost more in page faults and copying
// than the drawing. A few are kept for the next pages, within a byte budget.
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
                    kept_bytes_ -= bytes;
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
        if (free_.size() < kKept && kept_bytes_ + bytes <= kKeptBytes) {
            free_.emplace_back(buffer, bytes);
            kept_bytes_ += bytes;
        } else {
            std::free(buffer);
        }
    }

private:
    static constexpr size_t kKept = 4;
    static constexpr size_t kKeptBytes = size_t(kPageBandBytes);
    std::mutex mutex_;
    std::vector<std::pair<unsigned char *, size_t>> free_;
    size_t kept_bytes_ = 0;
};

// The pixels of one band of a large page, rows packed, handed back when the
// last of its rows has been read.
struct StitchPdf::Band {
    std::shared_ptr<PageBuffers> buffers;
    unsigned char *data = nullptr;
    size_t bytes = 0;
    ~Band()
    {
        if (data)
            buffers->give_back(data, bytes);
    }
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
    size_t store_bytes = kPdfStoreBytes;
    fz_cookie cookie {};
};

StitchPdf::StitchPdf(PdfDocument document, int dpi, long long band_bytes)
    : dpi_(dpi),
      band_bytes_(band_bytes > 0 ? band_bytes : band_bytes_in_force()),
      document_(std::move(document)),
      buffers_(std::make_shared<PageBuffers>()),
      ahead_(kAheadBytes)
{
}

StitchPdf::~StitchPdf()
{
    stop();
    for (const auto &helper : helpers_)
        helper->thread.join();
    if (document_)
        fz_drop_display_list(document_.context(), recorded_.list);
}

void StitchPdf::stop()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    stop_cookie(&cookie_);
    for (const auto &helper : helpers_)
        stop_cookie(&helper->cookie);
    ahead_.stop();
}

namespace {

// The page of index under ctm: its pixels' rectangle, checked against the
// size the layout was made from when the job started.
fz_irect page_area(fz_context *ctx, fz_page *page, fz_matrix ctm, int width, int height)
{
    const fz_irect area = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
    if (area.x1 - area.x0 != width || area.y1 - area.y0 != height)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page changed while it was being stitched");
    return area;
}

}  // namespace

void StitchPdf::forget_list(fz_context *ctx, Recorded *recorded)
{
    fz_drop_display_list(ctx, recorded->list);
    recorded->list = nullptr;
    recorded->index = -1;
}

StitchPdf::Drawn StitchPdf::draw_on(PdfDocument &pdf, fz_cookie *cookie, Recorded *recorded, const Piece &piece) const
{
    Drawn drawn;
    if (!pdf) {
        drawn.fault = Failure(Text::tr("PDF文件“%1”没有打开").arg(path()));
        return drawn;
    }
    fz_context *ctx = pdf.context();
    fz_document *doc = pdf.document();
    pdf_budget_refused(ctx);  // this piece's own refusals only
    const fz_matrix ctm = page_transform(dpi_);
    const bool in_bands = !whole(piece.width, piece.height);
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    const size_t bytes = size_t(piece.width) * size_t(piece.rows) * 3;
    unsigned char *samples = buffers_->take(bytes);
    if (recorded->index != piece.index || !in_bands) {
        // A page recorded for its bands is kept only while its bands are drawn.
        forget_list(ctx, recorded);
    }
    fz_var(samples);
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx)
    {
        if (!samples)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot allocate the page");
        if (!in_bands) {
            page = fz_load_page(ctx, doc, piece.index);
            const fz_irect area = page_area(ctx, page, ctm, piece.width, piece.height);
            pixmap = draw_whole_page(ctx, page, ctm, area, cookie, samples);
        } else {
            if (!recorded->list) {
                page = fz_load_page(ctx, doc, piece.index);
                recorded->area = page_area(ctx, page, ctm, piece.width, piece.height);
                recorded->list = page_display_list(ctx, page, cookie);
                recorded->index = piece.index;
            }
            const fz_irect &area = recorded->area;
            const fz_irect rows = fz_make_irect(area.x0, area.y0 + piece.top, area.x1, area.y0 + piece.top + piece.rows);
            pixmap = draw_page_band(ctx, recorded->list, ctm, rows, cookie, samples);
        }
    }
    fz_catch(ctx)
    {
        drawn.fault = render_fault(ctx);
    }
    if (!drawn.fault)
        drawn.fault = budget_fault(ctx);
    fz_drop_pixmap(ctx, pixmap);  // the samples are the buffer's
    fz_drop_page(ctx, page);
    if (in_bands && (drawn.fault || piece.top + piece.rows >= piece.height))
        forget_list(ctx, recorded);
    if (piece.top + piece.rows >= piece.height && ++recorded->pages >= kPagesPerOpening) {
        pdf.renew();  // or else draws on with the copy it has
        recorded->pages = 0;
    }
    if (in_bands && !drawn.fault) {
        drawn.band = std::make_shared<Band>();
        drawn.band->buffers = buffers_;
        drawn.band->data = samples;
        drawn.band->bytes = bytes;
        return drawn;
    }
    VipsImage *lent = !drawn.fault
                          ? vips_image_new_from_memory(samples, bytes, piece.width, piece.height, 3, VIPS_FORMAT_UCHAR)
                          : nullptr;
    if (!lent) {
        if (samples)
            buffers_->give_back(samples, bytes);
        if (!drawn.fault) {
            vips_error_clear();
            drawn.fault = Failure(Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试"));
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
        drawn.fault = Failure(Text::tr("内存不足，无法渲染这一页。请关闭其他程序后再试"));
    }
    return drawn;
}

void StitchPdf::help(Helper *helper)
{
    Result<PdfDocument> copy = document_.open_again(kPageMemoryBytes, helper->store_bytes);
    if (!copy)
        return;  // the others draw its share
    PdfDocument &pdf = copy.value;
    Recorded recorded;
    ahead_.serve([&](size_t item) { return draw_on(pdf, &helper->cookie, &recorded, pieces_[item]); });
    fz_drop_display_list(pdf.context(), recorded.list);
}

// Starts the helpers once; gives how many pieces they draw ahead.
size_t StitchPdf::start_helpers()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (helpers_.empty() && !stopping_ && pieces_.size() > 1) {
        // One core is the stitcher's, which draws what no helper has started.
        const int count = std::max(1, std::min(QThread::idealThreadCount() - 1, int(pieces_.size()) - 1));
        ahead_.set_lead(size_t(count) + 1);
        for (int i = 0; i < count; ++i) {
            helpers_.push_back(std::make_unique<Helper>());
            Helper *helper = helpers_.back().get();
            // The helpers share one store's worth, however many cores there are.
            helper->store_bytes = std::max(kPdfStoreBytes / size_t(count), kLeastStoreBytes);
            helper->thread = std::thread([this, helper] { help(helper); });
        }
    }
    return helpers_.size() + 1;
}

void StitchPdf::take_fault(int index, const Failure &fault)
{
    if (!stopping_)  // a stopped page is not a damaged one
        faults_.emplace(index, fault);
}

StitchPdf::Drawn StitchPdf::take(int index, int width, int height, int top, int rows, bool again)
{
    std::optional<Drawn> ahead;
    if (!again && !aside_) {
        const size_t lead = start_helpers();
        // The pieces come nearly in order: the search starts a little before the last asked for.
        const size_t asked = ahead_.asked();
        bool found = false;
        ahead = ahead_.claim(
            asked > lead ? asked - lead : 0,
            [&](size_t item) { return pieces_[item].index == index && pieces_[item].top == top; }, &found);
    }
    Drawn drawn;
    if (ahead) {
        drawn = std::move(*ahead);
    } else {
        Piece piece;
        piece.index = index;
        piece.width = width;
        piece.height = height;
        piece.top = top;
        piece.rows = rows;
        const std::lock_guard<std::mutex> own(own_mutex_);
        drawn = draw_on(document_, &cookie_, &recorded_, piece);
    }
    if (drawn.fault) {
        const std::lock_guard<std::mutex> lock(mutex_);
        take_fault(index, drawn.fault);
    }
    return drawn;
}

vips::VImage StitchPdf::draw(int index, int width, int height)
{
    if (!whole(width, height))
        return banded(index, width, height);
    Drawn drawn = take(index, width, height, 0, height, false);
    if (drawn.fault) {
        vips_error("stitch", "page %d cannot be drawn", index + 1);
        throw vips::VError();
    }
    return drawn.image;
}

// A large page as a lazy image: each band is taken (drawn ahead, or drawn
// now) when its first rows are asked for, and handed back once every pixel
// of it has been read, so a page holds a band or two however large it is.
// Rows are read once each; a band asked for again is drawn anew.
struct StitchPdf::BandedPage {
    struct Slot {
        std::shared_ptr<Band> band;
        size_t unread = 0;  // pixels not yet read
        bool taking = false;
        bool taken = false;
    };
    std::shared_ptr<StitchPdf> pdf;
    int index = 0;
    int width = 0, height = 0;
    int rows = 0;  // of each band
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Slot> slots;

    // Band b, taken if need be; null when it cannot be drawn.
    std::shared_ptr<Band> band(size_t b)
    {
        std::unique_lock<std::mutex> lock(mutex);
        Slot &slot = slots[b];
        ready.wait(lock, [&] { return !slot.taking; });
        if (slot.band)
            return slot.band;
        slot.taking = true;
        const bool again = slot.taken;
        lock.unlock();
        const int top = int(b) * rows;
        const int count = std::min(rows, height - top);
        Drawn drawn = pdf->take(index, width, height, top, count, again);
        lock.lock();
        slot.taking = false;
        slot.taken = true;
        slot.band = drawn.band;
        slot.unread = size_t(width) * size_t(count);
        ready.notify_all();
        return slot.band;
    }
    void read(size_t b, size_t pixels)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Slot &slot = slots[b];
        slot.unread -= std::min(slot.unread, pixels);
        if (slot.unread == 0)
            slot.band.reset();
    }
    static int generate(VipsRegion *out, void *, void *a, void *, gboolean *);
};

// libvips calls it from C: no exception may leave it.
int StitchPdf::BandedPage::generate(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    try {
        auto *page = static_cast<BandedPage *>(a);
        const VipsRect &want = out->valid;
        const size_t row_bytes = size_t(page->width) * 3;
        for (int y = want.top; y < want.top + want.height;) {
            const size_t b = size_t(y / page->rows);
            const int band_top = int(b) * page->rows;
            const int bottom = std::min({want.top + want.height, band_top + page->rows, page->height});
            const std::shared_ptr<Band> band = page->band(b);
            if (!band) {
                vips_error("stitch", "page %d cannot be drawn", page->index + 1);
                return -1;
            }
            for (int row = y; row < bottom; ++row)
                std::memcpy(VIPS_REGION_ADDR(out, want.left, row),
                            band->data + size_t(row - band_top) * row_bytes + size_t(want.left) * 3,
                            size_t(want.width) * 3);
            page->read(b, size_t(want.width) * size_t(bottom - y));
            y = bottom;
        }
        return 0;
    } catch (...) {
        vips_error("stitch", "out of memory");
        return -1;
    }
}

vips::VImage StitchPdf::banded(int index, int width, int height)
{
    auto page = std::make_unique<BandedPage>();
    page->pdf = shared_from_this();
    page->index = index;
    page->width = width;
    page->height = height;
    page->rows = band_rows(width, band_bytes_);
    page->slots.resize(size_t((height + page->rows - 1) / page->rows));
    const double per_mm = dpi_ / 25.4;
    VipsImage *out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), "lumarel-banded-page", page.get(),
                           [](gpointer p) { delete static_cast<BandedPage *>(p); });
    BandedPage *data = page.release();
    vips_image_init_fields(out, width, height, 3, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB,
                           per_mm, per_mm);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, nullptr)
        || vips_image_generate(out, nullptr, BandedPage::generate, nullptr, data, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return vips::VImage(out);
}

Failure StitchPdf::fault(int index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = faults_.find(index);
    return found == faults_.end() ? Failure() : found->second;
}

Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes, Pages *pages)
{
    const std::lock_guard<std::mutex> own(pdf->own_mutex_);
    if (!pdf->document_)
        return Failure(Text::tr("PDF文件“%1”没有打开").arg(pdf->path()));
    fz_context *ctx = pdf->document_.context();
    const fz_matrix ctm = page_transform(pdf->dpi_);
    const double per_mm = pdf->dpi_ / 25.4;
    for (const int index : indexes) {
        fz_page *page = nullptr;
        fz_rect bounds = fz_empty_rect;
        QString reason;
        fz_var(page);
        fz_try(ctx)
        {
            page = fz_load_page(ctx, pdf->document_.document(), index);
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
                               .arg(pdf->path(), reason));
        StitchPage stitch;
        stitch.path = pdf->path();
        stitch.pdf = pdf;
        stitch.pdf_index = index;
        stitch.width = int(width);
        stitch.height = int(height);
        stitch.mode.colours = 3;
        stitch.xres = per_mm;
        stitch.yres = per_mm;
        pages->push_back(std::move(stitch));
        // A large page is drawn ahead band by band, as its rows are read.
        const int rows = pdf->whole(int(width), int(height)) ? int(height) : band_rows(width, pdf->band_bytes_);
        for (int top = 0; top < int(height); top += rows) {
            StitchPdf::Piece piece;
            piece.index = index;
            piece.width = int(width);
            piece.height = int(height);
            piece.top = top;
            piece.rows = std::min(rows, int(height) - top);
            piece.bytes = size_t(width) * size_t(piece.rows) * 3;
            pdf->pieces_.push_back(piece);
            pdf->ahead_.add(piece.bytes);
        }
    }
    // Every page was loaded once: the document is opened again after the next page it draws.
    pdf->recorded_.pages += static_cast<long long>(indexes.size());
    return Failure();
}

QString pdf_page_fault(const Pages &pages, size_t first, size_t count, const QString &output)
{
    for (size_t i = first; i < first + count && i < pages.size(); ++i) {
        const StitchPage &page = pages[i];
        if (!page.pdf)
            continue;
        if (const Failure fault = page.pdf->fault(page.pdf_index))
            return Text::tr("第%1页（PDF文件“%2”）无法渲染，“%3”没有生成：%4")
                .arg(page.pdf_index + 1)
                .arg(page.path, output, fault.reason());
    }
    return QString();
}
