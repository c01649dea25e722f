#pragma once
// The pages of a PDF as the pages of a stitching job: each drawn as a
// conversion draws it, only when an output first needs its rows, and let go
// after; no page file is written anywhere.
#include "failure.h"
#include "stitch_pages.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>  // fz_cookie has no name to declare ahead
}

class PdfInit;

// One open document shared by the pages of a job. Drawing is serialised:
// libvips asks for pages from its worker threads, and a MuPDF context serves
// one thread at a time.
class StitchPdf {
public:
    // Takes over the document of pdf_init, which opened it.
    StitchPdf(PdfInit &pdf_init, int dpi);
    ~StitchPdf();
    StitchPdf(const StitchPdf &) = delete;
    StitchPdf &operator=(const StitchPdf &) = delete;

    const QString &path() const { return path_; }
    int page_count() const { return page_count_; }

    // Page index (from 0) as 8-bit RGB at the job's resolution, exactly the
    // pixels of its converted page file; throws vips::VError when it cannot
    // be drawn, and keeps the reason for fault().
    vips::VImage draw(int index, int width, int height);
    // Why page index could not be drawn; empty when it was not refused.
    QString fault(int index);
    // Breaks off the page being drawn, and every later one, from any thread.
    void stop();

    // Reads the size of every page of indexes (from 0, in order) as pages of
    // pdf; gives the reason, naming the page, when one cannot be read.
    friend Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes,
                                         Pages *pages);

private:
    std::mutex mutex_;
    QString path_;
    fz_context *ctx_ = nullptr;
    fz_document *doc_ = nullptr;
    int page_count_ = 0;
    int dpi_ = 144;
    std::map<int, QString> faults_;
    fz_cookie cookie_ {};  // MuPDF looks at its abort flag between the steps of a page
};

Failure open_pdf_stitch_pages(const std::shared_ptr<StitchPdf> &pdf, const std::vector<int> &indexes, Pages *pages);

// After a failed write: the reason the first PDF page of pages[first,
// first + count) that could not be drawn gives, naming it and the output;
// empty when none failed.
QString pdf_page_fault(const Pages &pages, size_t first, size_t count, const QString &output);
