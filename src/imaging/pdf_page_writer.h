#pragma once
// One page of a PDF rendered into its PNG file, whole or in bands, or into a JPEG file.
#include "failure.h"

#include <QString>

class OutputFolder;

extern "C" {
#include <mupdf/fitz.h>  // fz_cookie has no name to declare ahead
}

// How a page is written: its resolution, and PNG or JPEG at a quality.
struct PageFormat {
    int dpi = 144;
    bool jpeg = false;
    int quality = 90;
};

// What drawing a page takes, for every job that draws one, so that its
// pixels are the converted page's pixel for pixel.

// The transform a page is drawn with at dpi.
fz_matrix page_transform(int dpi);
// Why a page of these bounds (points) is not drawn: larger than the PDF
// format allows. None otherwise.
Failure page_size_fault(fz_rect bounds);
// What MuPDF just threw, told for the user; call it inside fz_catch.
Failure render_fault(fz_context *ctx);
// After a page was drawn: the refusal of ctx's memory budget, if it turned
// an allocation down (MuPDF draws on without the image). Call
// pdf_budget_refused(ctx) before the page to forget earlier ones.
Failure budget_fault(fz_context *ctx);
// The page drawn whole under ctm onto area: white RGB without alpha, as
// MuPDF draws any page. Throws (MuPDF's way) on failure, and when the
// cookie's abort flag is set. With samples (3 bytes a pixel; rows packed,
// or stride bytes apart) the pixels go there, and the pixmap does not own
// them.
fz_pixmap *draw_whole_page(fz_context *ctx, fz_page *page, fz_matrix ctm, fz_irect area, fz_cookie *cookie,
                           unsigned char *samples = nullptr, size_t stride = 0);

// A page whose pixels take more than this is drawn in bands of at most this
// many bytes, by the conversion and the stitch alike, so that both give the
// same pixels and any page needs a bounded amount of memory.
constexpr long long kPageBandBytes = 64LL << 20;
// The rows of each band (the last may have fewer) of a page `width` pixels
// wide drawn in bands of band_bytes.
int band_rows(long long width, long long band_bytes);
// The page recorded for drawing band by band; throws (MuPDF's way).
fz_display_list *page_display_list(fz_context *ctx, fz_page *page, fz_cookie *cookie);
// The rows `band` of the page recorded in list, drawn under ctm exactly as
// draw_whole_page draws them: white RGB without alpha; samples as there.
fz_pixmap *draw_page_band(fz_context *ctx, fz_display_list *list, fz_matrix ctm, fz_irect band, fz_cookie *cookie,
                          unsigned char *samples = nullptr, size_t stride = 0);

// Renders page `index` of doc into the PNG file `name` of folder, which is
// replaced only once the new one is complete. A page whose pixels would take more
// than band_bytes is drawn and written in horizontal bands. Setting the
// cookie's abort flag from another thread breaks the page off, and nothing is
// written. The failure does not name the page: the caller does.
Failure save_page(fz_context *ctx, fz_document *doc, int index, const OutputFolder &folder, const QString &name,
                  long long band_bytes, fz_cookie *cookie, const PageFormat &format = PageFormat());
