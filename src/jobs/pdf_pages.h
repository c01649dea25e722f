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

// How a conversion runs, fixed when it is made.
struct ConvertSettings {
    OutputPlace output;      // none: the page-image folder beside the PDF
    PageFormat format;       // resolution, PNG or JPEG
    std::vector<int> pages;  // the page indexes to convert, from 0, ascending; empty: every page
    int render_threads = 0;  // 0: one per core
    // A page whose pixels would take more bytes than this is rendered and
    // written in horizontal bands of at most this size.
    long long band_bytes = kPageBandBytes;
    // What each rendering thread may hold at once; a page needing more fails.
    size_t page_memory = kPageMemoryBytes;
};

// Renders every page at the format's resolution (144 dpi unless asked) to
// output_dir/page_N.png or .jpg. The output folder is taken (made and
// locked) when the job starts. Once every page is written, removes the
// page files that conversions wrote there before and this one did not
// write again: those of an earlier, longer PDF, and those of the other format.
class Pdf2Png : public Worker {
    Q_OBJECT
public:
    Pdf2Png(PdfDocument document, const ConvertSettings &settings = ConvertSettings());
    ~Pdf2Png() override;
    void run() override;

    const ConvertSettings settings;  // its output the place the pages go
    const QString output_dir;        // that place's path

protected:
    void interrupt() override;

private:
    std::unique_ptr<PageCookies> cookies;  // reaches the pages being drawn when stopped
    PdfDocument document;
};
