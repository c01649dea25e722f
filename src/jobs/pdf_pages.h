#pragma once
// PDF conversion: every page of a PDF rendered to a PNG file in the
// page-image folder beside it.
#include "output_folder.h"
#include "pdf_document.h"
#include "pdf_page_writer.h"
#include "worker.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

class PageCookies;

// Opens the document (PdfDocument::open), then makes and locks the
// page-image folder beside the PDF (a link there is refused).
class PdfInit {
public:
    // output: where the pages go; none for the page-image folder beside
    // the PDF. password: as the user typed it, for a locked PDF.
    // highest_page: the last page asked for, from 1; a shorter PDF is refused.
    // take_folder: false when no page files are written (a PDF stitched
    // straight into long images), so no folder is made.
    explicit PdfInit(const QString &file_path, const OutputPlace &output = OutputPlace(),
                     const QString &password = QString(), int highest_page = 0, bool take_folder = true);
    PdfInit(const PdfInit &) = delete;
    PdfInit &operator=(const PdfInit &) = delete;

    void get_page_num();

    QString file_path;
    OutputPlace output;
    QString out_put_dir;  // output's path
    PdfDocument document;
    int page_num = 0;
    Failure failure;  // none when the document is open
    bool locked = false;  // failure.is_locked()
    QString typed_password;
    int highest_page = 0;
    bool take_folder = true;
    OutputFolder folder;  // out_put_dir, opened and locked for the conversion
};

// Renders every page at the format's resolution (144 dpi unless asked) to
// out_put_dir/page_N.png or .jpg. Once every page is
// written, removes the page files that conversions wrote there before and
// this one did not write again: those of an earlier, longer PDF, and those
// of the other format.
class Pdf2Png : public Worker {
    Q_OBJECT
public:
    // Takes over the document of pdf_init.
    explicit Pdf2Png(PdfInit &pdf_init);
    ~Pdf2Png() override;
    void run() override;

private:
    std::unique_ptr<PageCookies> cookies;  // reaches the pages being drawn when stopped

public:
    QString file_path;
    PdfDocument document;  // the PdfInit's
    OutputPlace output;
    QString output_dir;  // output's path
    int render_threads = 0;  // 0: one per core
    // A page whose pixels would take more bytes than this is rendered and
    // written in horizontal bands of at most this size.
    long long band_bytes = kPageBandBytes;
    PageFormat format;        // resolution, PNG or JPEG
    std::vector<int> pages;   // the page indexes to convert, from 0, ascending; empty: every page
    // What each rendering thread may hold at once; a page needing more fails.
    size_t page_memory = size_t(1) << 30;
    Failure open_failure;    // the PdfInit's: run() reports it and writes nothing
    OutputFolder folder;     // the PdfInit's, held until the job ends

protected:
    void interrupt() override;
};
