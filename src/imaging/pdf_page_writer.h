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

// Renders page `index` of doc into the PNG file `name` of folder, which is
// replaced only once the new one is complete. A page whose pixels would take more
// than band_bytes is drawn and written in horizontal bands. Setting the
// cookie's abort flag from another thread breaks the page off, and nothing is
// written. The failure does not name the page: the caller does.
Failure save_page(fz_context *ctx, fz_document *doc, int index, const OutputFolder &folder, const QString &name,
                  long long band_bytes, fz_cookie *cookie, const PageFormat &format = PageFormat());
