#include "stitch_pages.h"

#include "exif_orientation.h"
#include "folder_listing.h"
#include "image_files.h"
#include "ordered_entries.h"
#include "page_order.h"
#include "regular_file.h"
#include "text.h"
#include "vips_setup.h"

#include <algorithm>

namespace {

using vips::VImage;

// The file at native as a JPEG, through libvips' JPEG loader only: the
// file's content was checked to be a JPEG, and no loader picked by content
// may see it. It is opened only while it is still a regular file, since a
// pipe put in its place since the check would block the job. A photo that
// is turned by 90 degrees or upside down is read in random access: libvips
// decodes it whole, into memory up to its disc threshold (32 MB, set in
// vips_setup.cpp) and into a temporary file above, so an open page never
// holds more than that. Fails with the system's or libvips' words.
Result<VImage> load_jpeg(const QByteArray &native, int orientation = 1)
{
    const RegularFile file(native);
    if (file.special())
        return Failure(QStringLiteral("not a regular file"));
    if (!file.is_open())
        return Failure::from_errno(file.error());
    try {
        const vips::VSource source = vips::VSource::new_from_descriptor(file.fd());  // holds its own copy
        return VImage::jpegload_source(source, VImage::option()
                                                   ->set("access", turns_out_of_order(orientation)
                                                                       ? VIPS_ACCESS_RANDOM
                                                                       : VIPS_ACCESS_SEQUENTIAL)
                                                   ->set("fail_on", VIPS_FAIL_ON_ERROR));
    } catch (const vips::VError &error) {
        return Failure(vips_reason(error));
    }
}

// A JPEG's pixels as RGB or grey: a CMYK file (print work) would pass for RGBA.
VImage jpeg_pixels(const VImage &image)
{
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK || image.bands() > 3)
        return image.colourspace(VIPS_INTERPRETATION_sRGB);
    return image;
}

// What a JPEG's header says, its sides as the photo is shown; nothing is decoded.
Result<StitchPage> jpeg_page(const QByteArray &native, int orientation)
{
    const Result<VImage> loaded = load_jpeg(native);
    if (!loaded)
        return loaded.failure;
    const VImage &image = loaded.value;
    const bool swapped = swaps_sides(orientation);
    StitchPage page;
    page.width = swapped ? image.height() : image.width();
    page.height = swapped ? image.width() : image.height();
    page.mode.colours = image.bands() == 1 ? 1 : 3;
    page.xres = swapped ? image.yres() : image.xres();
    page.yres = swapped ? image.xres() : image.yres();
    page.orientation = orientation;
    page.jpeg = true;
    return page;
}

Result<StitchPage> png_page(const QByteArray &native)
{
    const Result<PngHeader> header = read_png_header(native);
    if (!header)
        return header.failure;
    StitchPage page;
    page.header = header.value;
    page.width = header.value.width;
    page.height = header.value.height;
    page.mode.colours = header.value.bands >= 3 ? 3 : 1;
    page.mode.alpha = header.value.bands % 2 == 0;
    page.mode.deep = header.value.deep;
    page.xres = header.value.xres;
    page.yres = header.value.yres;
    return page;
}

bool jpeg_decodes(const QByteArray &native)
{
    if (!check_image_file(native, true))
        return false;
    const Result<VImage> loaded = load_jpeg(native);
    if (!loaded)
        return false;
    try {
        jpeg_pixels(loaded.value).avg();
        return true;
    } catch (const vips::VError &) {
        vips_error_clear();
        return false;
    }
}

}  // namespace

Failure open_stitch_pages(const QString &png_dir, Pages *pages)
{
    const auto listing = ordered_image_entries(png_dir, is_image_name);
    if (!listing)
        return listing.failure.about(Text::tr("无法读取图片文件夹"), png_dir);
    for (const FolderEntry &entry : listing.value) {
        const QString path = shown_path(png_dir, entry);
        const QByteArray native = entry_path(png_dir, entry);
        // The content decides, never the name: IMG_1.JPG may hold a PNG.
        const Result<ImageInfo> file = check_image_file(native, true);
        if (file.failure.is_system())
            return file.failure.about(Text::tr("无法读取图片"), path);
        if (!file)
            return Failure(Text::tr("“%1”%2，无法拼接。请把它移出这个文件夹，或换成完好的png或jpg图片后再试")
                               .arg(path, file.failure.reason()));
        const ImageInfo &info = file.value;
        Result<StitchPage> page = info.jpeg ? jpeg_page(native, info.orientation) : png_page(native);
        if (!page)
            return Failure(Text::tr("图片“%1”已损坏，不是完好的%2图片，无法拼接。请重新导出这一页，或把它移出这个文件夹后再试")
                               .arg(path, info.jpeg ? QStringLiteral("jpg") : QStringLiteral("png")));
        page.value.path = path;
        page.value.native = native;
        pages->push_back(std::move(page.value));
    }
    if (pages->empty())
        return Failure(Text::tr("文件夹“%1”中没有可拼接的png或jpg图片（只拼接文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可）")
                           .arg(png_dir));
    return Failure();
}

PixelMode output_mode(const Pages &pages, size_t first, size_t count)
{
    PixelMode mode;
    mode.colours = 1;
    mode.deep = true;
    const size_t end = std::min(pages.size(), first + count);
    for (size_t i = first; i < end; ++i) {
        const PixelMode &page = pages[i].mode;
        mode.colours = std::max(mode.colours, page.colours);
        mode.alpha = mode.alpha || page.alpha;
        mode.deep = mode.deep && page.deep;
    }
    return mode;
}

VImage page_image(const StitchPage &page, const PixelMode &mode, const std::shared_ptr<PngFailures> &failures)
{
    if (page.pdf)
        return to_mode(page.pdf->draw(page.pdf_index, page.width, page.height), mode);
    if (!page.jpeg)
        return to_mode(png_image(page.native, page.header, failures), mode);
    const Result<VImage> loaded = load_jpeg(page.native, page.orientation);
    if (!loaded) {  // the image being built fails as libvips' own steps do
        vips_error("stitch", "%s", loaded.failure.reason().toUtf8().constData());
        throw vips::VError();
    }
    const VImage &image = loaded.value;
    // The layout was made from the header read when the job started.
    const bool swapped = swaps_sides(page.orientation);
    if ((swapped ? image.height() : image.width()) != page.width
        || (swapped ? image.width() : image.height()) != page.height) {
        vips_error("stitch", "the image changed while it was being stitched");
        throw vips::VError();
    }
    return to_mode(upright(jpeg_pixels(image), page.orientation), mode);
}

Failure broken_page(const Pages &pages, size_t first, size_t count, const QString &output)
{
    for (size_t i = first; i < first + count && i < pages.size(); ++i)
        if (!pages[i].pdf && !(pages[i].jpeg ? jpeg_decodes(pages[i].native) : png_decodes(pages[i].native)))
            return Failure(
                Text::tr("图片“%1”已损坏，无法读取，“%2”没有生成。请重新导出这一页，或把它移出这个文件夹后再试")
                    .arg(pages[i].path, output));
    return Failure();
}

std::pair<double, double> output_resolution(const Pages &pages, size_t first, size_t count)
{
    for (size_t i = first; i < first + count && i < pages.size(); ++i) {
        const StitchPage &page = pages[i];
        if (page.xres > 0 && page.yres > 0 && (page.xres != kNoResolution || page.yres != kNoResolution))
            return {page.xres, page.yres};
    }
    return {kNoResolution, kNoResolution};
}
