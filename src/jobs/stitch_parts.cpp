#include "stitch_parts.h"

#include "canvas_rows.h"
#include "image_files.h"
#include "jpeg_writer.h"
#include "png_writer.h"
#include "stitch_pages.h"
#include "vips_setup.h"

#include <algorithm>
#include <vips/vips8>

using vips::VImage;

long long StitchFormat::most_rows() const
{
    long long most = max_height > 0 ? max_height : VIPS_MAX_COORD;
    if (jpeg)
        most = std::min<long long>(most, kJpegMostSide);
    return most;
}

namespace {

// Writes image as the file name of folder; a page that failed while it was
// read fails the write, and the file does not appear.
Failure save_file(const VImage &image, const StitchFormat &format, const OutputFolder &folder, const QString &name,
                  const PngFailures &failures)
{
    AtomicFile file(folder, name);
    if (Failure failure = format.jpeg ? save_jpeg(image, format.quality, file) : save_png(image, file))
        return failure;
    if (failures.count > 0)
        return Failure(QString());  // the page is named by the caller
    return file.commit();
}

// Where the part from row top ends (part_end), with a PDF's pages of the
// rows searched drawn aside.
long long cut_after(const StitchOutput &output, long long top, long long most)
{
    struct Aside {
        PageSource *pdf;
        explicit Aside(PageSource *pdf) : pdf(pdf)
        {
            if (pdf)
                pdf->draw_aside(true);
        }
        ~Aside()
        {
            if (pdf)
                pdf->draw_aside(false);
        }
    } aside(output.pdf.get());
    return part_end(output.width, output.height, output.cells(), output.mode, top, most);
}

}  // namespace

Failure write_parts(const OutputFolder &folder, const StitchOutput &output, const StitchFormat &format,
                    const std::function<QString(long long)> &name, const std::function<bool()> &stop,
                    const FileWritten &written, QString *failed_name)
{
    const long long most = format.most_rows();
    *failed_name = name(0);
    try {
        // One canvas for all parts, each a crop of it: every row is composed
        // once, in order, and each page is let go after its last row.
        const VImage canvas = compose(output.width, int(output.height), output.cells(), output.mode)
                                  .copy(VImage::option()
                                            ->set("xres", output.resolution.first)
                                            ->set("yres", output.resolution.second));
        long long top = 0;
        for (long long part = 0; top < output.height; ++part) {
            if (part > 0 && stop())
                return Failure();
            *failed_name = name(part);
            const long long end = cut_after(output, top, most);
            const VImage rows = top == 0 && end == output.height
                                    ? canvas
                                    : canvas.crop(0, int(top), output.width, int(end - top));
            if (Failure failure = save_file(rows, format, folder, *failed_name, *output.failures))
                return failure;
            top = end;
            written(*failed_name, output.height - top);
        }
    } catch (const vips::VError &e) {
        return Failure(vips_reason(e));
    }
    return Failure();
}
