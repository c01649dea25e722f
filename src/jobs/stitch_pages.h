#pragma once
// The pages of a stitching job: PNG or JPEG files of a folder, their headers
// read when the job starts, their pixels only while an output holds them.
#include "failure.h"
#include "png_reader.h"
#include "stitch_canvas.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>
#include <vips/vips8>

// Where pages that are not files come from (a PDF's): each drawn when an
// output first needs its rows.
class PageSource {
public:
    virtual ~PageSource() = default;
    // Page index (from 0) as 8-bit RGB of width x height; throws
    // vips::VError when it cannot be drawn, and keeps why for fault().
    virtual vips::VImage draw(int index, int width, int height) = 0;
    // Why page index could not be drawn; none when it was not refused.
    virtual Failure fault(int index) = 0;
    // While set, pages are drawn now, apart from those drawn ahead.
    virtual void draw_aside(bool aside) = 0;
};

struct StitchPage {
    QString path;       // as the user knows it, for messages
    QByteArray native;  // the exact bytes to open it by
    bool jpeg = false;  // decoded by libvips' JPEG loader, else by our PNG reader
    PngHeader header;   // a PNG page's header
    PixelMode mode;     // what its pixels decode to
    int width = 0;      // as shown: a JPEG's EXIF orientation may swap its stored sides
    int height = 0;
    int orientation = 1;  // a JPEG's EXIF orientation, by which its pixels are turned upright
    double xres = 0;  // pixels per millimetre; 0 when the file says none
    double yres = 0;
    std::shared_ptr<PageSource> pdf;  // set for a page of a PDF, drawn when needed
    int pdf_index = 0;               // its index there, from 0
};

using Pages = std::vector<StitchPage>;

// Reads the header of every page of png_dir whose name is an image name, in
// page order; a file whose content is neither PNG nor JPEG, or whose header
// promises more than its data holds, stops the job. Gives the reason when the
// job cannot go on.
Failure open_stitch_pages(const QString &png_dir, Pages *pages);

// The mode of an output that holds count pages from first on, so that every
// page keeps what it has: colour when one is colour, alpha when one has
// alpha, 16 bits only when all are.
PixelMode output_mode(const Pages &pages, size_t first, size_t count);

// The resolution an output of pages[first, first + count) says: that of its
// first page that has one, so that it prints at its pages' size; none
// (kNoResolution) when no page has one.
std::pair<double, double> output_resolution(const Pages &pages, size_t first, size_t count);

// The page in the given mode as a lazy image, made when an output first
// needs its rows and let go after its last, so only the pages of the rows
// being written are open. A PDF page is drawn then. A PNG page that turns out damaged counts in failures.
vips::VImage page_image(const StitchPage &page, const PixelMode &mode, const std::shared_ptr<PngFailures> &failures);

// After a failed write of output: why it failed when one of count pages from
// first on cannot be decoded (the first such page named), or nothing when
// they all decode.
Failure broken_page(const Pages &pages, size_t first, size_t count, const QString &output);
