#pragma once
// One page of a PDF rendered at scale 2 into its PNG file, whole or in bands.
#include "failure.h"

#include <QString>

class OutputFolder;

extern "C" {
#include <mupdf/fitz.h>  // fz_cookie has no name to declare ahead
}

// Renders page `index` of doc into the PNG file `name` of folder, which is
// replaced only once the new one is complete. A page whose pixels would take more
// than band_bytes is drawn and written in horizontal bands. Setting the
// cookie's abort flag from another thread breaks the page off, and nothing is
// written. The failure does not name the page: the caller does.
Failure save_page(fz_context *ctx, fz_document *doc, int index, const OutputFolder &folder, const QString &name,
                  long long band_bytes, fz_cookie *cookie);
