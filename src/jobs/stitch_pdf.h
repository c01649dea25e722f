#pragma once
// The pages of a PDF as the pages of a stitching job: each drawn as a
// conversion draws it, whole or in bands, only when an output first needs
// its rows, and let go after; no page file is written anywhere.
#include "failure.h"
#include "ordered_pipeline.h"
#include "pdf_document.h"
#include "pdf_page_writer.h"
#include "stitch_pages.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>  // fz_cookie has no name to declare ahead
}

class PageBuffers;

// One open document shared by the pages of a job. Further threads, each
// with its own context and copy of the document, draw the pages in
// stitching order a few ahead of the stitcher, so rendering runs on every
// core while the pages still arrive in order; a page no helper has started
// is drawn by the asking thread with the job's own context. A page larger
// than band_bytes is drawn band by band as the conversion draws it, each
// band when its rows are first asked for and let go once they are all
// read; the helpers draw bands ahead as they draw pages, and what they hold
// is bounded in bytes.
class StitchPdf : public PageSource, public std::enable_shared_from_this<StitchPdf> {
public:
    // Takes over an open document. band_bytes 0: the conversion's, or
    // LUMAREL_STITCH_BAND_BYTES where a test sets it (so that small pages
    // take the bands' way).
    StitchPdf(PdfDocument document, int dpi, long long band_bytes = 0);
    ~StitchPdf() override;
    StitchPdf(const StitchPdf &) = delete;
    StitchPdf &operator=(const StitchPdf &) = delete;

    const QString &path() const { return document_.path(); }
    int page_count() const { return document_.page_count(); }

    // Page index (from 0) as 8-bit RGB at the job's resolution, exactly the
    // pixels of its converted page file; throws vips::VError when it cannot
    // be drawn, and keeps the reason for fault().
    vips::VImage draw(int index, int width, int height) override;
    Failure fault(int index) override;
    // Breaks off the pages being drawn, and every later one, from any thread.
    void stop();
    // While set, pages and bands are drawn now with the job's own context,
    // apart from those drawn ahead: the rows a cut is searched in lie ahead
    // of the output being written, and must not pull the helpers there.
    void draw_aside(bool aside) override { aside_ = aside; }

    // Reads the size of every page of indexes (from 0, in order) as pages of
    // pdf; gives the reason, naming the page, when one cannot be read.
    friend Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes,
                                         Pages *pages);

private:
    struct Band;
    struct Drawn {
        vips::VImage image;          // a whole page
        std::shared_ptr<Band> band;  // or one band of a large page
        Failure fault;               // none when drawn
    };
    // A page, or one band of a large page, in stitching order.
    struct Piece {
        int index = 0;
        int width = 0, height = 0;
        int top = 0, rows = 0;  // the band's rows; a whole page's all
        size_t bytes = 0;
    };
    // What a drawing context keeps from piece to piece: the large page whose
    // bands it draws, recorded, and the pages its document has loaded.
    struct Recorded {
        int index = -1;
        fz_irect area {};
        fz_display_list *list = nullptr;
        long long pages = 0;
    };
    struct Helper;
    struct BandedPage;

    static void forget_list(fz_context *ctx, Recorded *recorded);
    // Draws piece with a copy of the document, which it renews from time to time.
    Drawn draw_on(PdfDocument &pdf, fz_cookie *cookie, Recorded *recorded, const Piece &piece) const;
    // The page or band that starts at row top of page index: drawn ahead,
    // or drawn now; again: it was taken before, and is drawn anew.
    Drawn take(int index, int width, int height, int top, int rows, bool again);
    vips::VImage banded(int index, int width, int height);
    void help(Helper *helper);
    size_t start_helpers();
    void take_fault(int index, const Failure &fault);
    bool whole(int width, int height) const { return size_t(width) * size_t(height) * 3 <= size_t(band_bytes_); }

    int dpi_ = 144;
    long long band_bytes_ = kPageBandBytes;

    std::mutex own_mutex_;  // the job's document serves one thread at a time
    PdfDocument document_;
    fz_cookie cookie_ {};  // MuPDF looks at its abort flag between the steps of a page
    Recorded recorded_;
    std::shared_ptr<PageBuffers> buffers_;

    std::vector<Piece> pieces_;  // the job's pages in stitching order, set before the first is drawn
    // Pieces drawn ahead of the stitcher, within 96 MB, one per helper and one more.
    AheadPipeline<Drawn> ahead_;

    std::mutex mutex_;  // what follows
    std::map<int, Failure> faults_;
    bool stopping_ = false;
    std::atomic<bool> aside_ {false};
    std::vector<std::unique_ptr<Helper>> helpers_;
};

Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes, Pages *pages);

// After a failed write: the reason the first PDF page of pages[first,
// first + count) that could not be drawn gives, naming it and the output;
// empty when none failed.
QString pdf_page_fault(const Pages &pages, size_t first, size_t count, const QString &output);
