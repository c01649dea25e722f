#include "compress_image.h"

#include "exif_orientation.h"
#include "output_folder.h"
#include "png_format.h"
#include "png_reader.h"
#include "regular_file.h"
#include "shrink.h"
#include "text.h"
#include "vips_setup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips8>

namespace {

// Largest box side we ever ask for; libvips refuses anything bigger anyway.
constexpr long long zip_max_side = 10000000;

long long zip_clamp_side(double side)
{
    if (!(side >= 1))  // also NaN
        return 1;
    return side >= double(zip_max_side) ? zip_max_side : (long long)side;
}

bool is_width_mode(const QString &width_model)
{
    return width_model == QLatin1String("720p") || width_model == QLatin1String("1080p");
}

int mode_width(const QString &width_model)
{
    return width_model == QLatin1String("720p") ? 720 : 1080;
}

// The box of the normal mode: both sides divided. A divisor of 0 means the
// first entry was empty: no shrink at all.
ZipSize normal_box(double divisor, int w, int h)
{
    if (divisor <= 0)
        return {w, h};
    return {zip_clamp_side(w / divisor), zip_clamp_side(h / divisor)};
}

// Shrink-on-load factor for a JPEG that must fit a box `factor` times
// smaller: the decoder's block shrink stops well above the box and leaves
// the last step to the resampler, as libvips' own thumbnail does.
int zip_jpeg_shrink(double factor)
{
    if (factor >= 16)
        return 8;
    if (factor >= 8)
        return 4;
    if (factor >= 4)
        return 2;
    return 1;
}

// The JPEG steps, for an output still over its byte limit: ten
// points of quality at a time, which take a photo's bytes down by a sixth to
// a third each and are hard to see from 90 to 50; below 50 blocks show, so
// from there on the pixels go instead, three quarters of each side a step,
// which about halves the bytes. Fixed steps give the same file for the same
// input on every run and every thread count.
constexpr int kQualityStep = 10;
constexpr int kLowestStepQuality = 50;
constexpr double kSideStep = 0.75;
// Pixels of one image kept in memory for the quality steps, at most: a
// 20-megapixel photo; every core may hold one.
constexpr double kMostHeldBytes = 64.0 * 1048576;

// One image as the loader of its own format gives it, a photo turned as
// viewers show it. Turning by 90 degrees or upside down needs random access:
// libvips then decodes the (shrunk-on-load) photo whole, into memory up to
// its disc threshold (32 MB, set in vips_setup.cpp) and into a temporary
// file above, so each thread holds that much at most.
struct Source {
    const QByteArray &path;
    bool jpeg;
    int orientation = 1;

    vips::VImage load(int shrink) const
    {
        if (!jpeg)
            return open_png(path);
        vips::VOption *options = vips::VImage::option()
                                     ->set("access", turns_out_of_order(orientation) ? VIPS_ACCESS_RANDOM
                                                                                     : VIPS_ACCESS_SEQUENTIAL)
                                     ->set("fail_on", VIPS_FAIL_ON_ERROR);
        if (shrink > 1)
            options->set("shrink", shrink);
        return upright(vips::VImage::jpegload(path.constData(), options), orientation);
    }
};

// A pass over the file: what was loaded (a PNG is checked whole after the
// encoding read it) and the lazy shrunk image.
struct Pass {
    vips::VImage loaded;
    vips::VImage shrunk;
};

// The image of w x h shrunk into box_w x box_h, never enlarged.
Pass shrink_pass(const Source &source, int w, int h, long long box_w, long long box_h, bool allow_load_shrink = true)
{
    const bool fits = w <= box_w && h <= box_h;
    const int target_w = fits ? w : int(box_w), target_h = fits ? h : int(box_h);
    const int shrink = source.jpeg && allow_load_shrink
                           ? zip_jpeg_shrink(std::max(double(w) / target_w, double(h) / target_h))
                           : 1;
    Pass pass;
    pass.loaded = source.load(shrink);
    pass.shrunk = shrink_into_box(pass.loaded, target_w, target_h);
    return pass;
}

// The shrunk image with the source's resolution scaled by the shrink, so
// that it keeps its physical size (a 144-dpi page shrunk to 720 wide says
// about 87 dpi). libvips keeps a file's resolution on a shrink-on-load.
vips::VImage keep_physical_size(const Pass &pass, int source_width, int source_height)
{
    const vips::VImage &from = pass.loaded;
    if (from.xres() == kNoResolution && from.yres() == kNoResolution)
        return pass.shrunk;
    return pass.shrunk.copy(vips::VImage::option()
                                ->set("xres", from.xres() * pass.shrunk.width() / source_width)
                                ->set("yres", from.yres() * pass.shrunk.height() / source_height));
}

bool has_size(const vips::VImage &image, ZipSize size)
{
    return image.width() == size.width && image.height() == size.height;
}

// The first pass of an image. A width mode must come out exactly that wide:
// the box whose height is the truncated proportion gives that size for most
// images and is kept for them, so that their files stay as earlier versions
// wrote them; where it falls short, the width alone decides, and a JPEG
// whose block shrink moves the height off by a pixel is read whole.
Pass first_pass(const Source &source, const ZipSettings &settings, int w, int h)
{
    if (!is_width_mode(settings.width_model)) {
        const ZipSize box = normal_box(settings.divisor, w, h);
        return shrink_pass(source, w, h, box.width, box.height);
    }
    const int width = mode_width(settings.width_model);
    const ZipSize wanted = zip_output_size(settings, w, h);
    Pass pass = shrink_pass(source, w, h, width, zip_clamp_side(double(width * (long long)h) / w));
    if (has_size(pass.shrunk, wanted))
        return pass;
    pass = shrink_pass(source, w, h, width, zip_max_side);
    if (has_size(pass.shrunk, wanted) || !source.jpeg)
        return pass;
    return shrink_pass(source, w, h, width, zip_max_side, false);
}

// An encoded output: libvips' buffer, or the input's own bytes.
struct Encoded {
    std::unique_ptr<void, void (*)(void *)> buffer {nullptr, g_free};
    size_t size = 0;
    QByteArray input;
    bool kept_input = false;

    const void *data() const { return kept_input ? static_cast<const void *>(input.constData()) : buffer.get(); }
    size_t bytes() const { return kept_input ? size_t(input.size()) : size; }
};

Encoded encode(vips::VImage image, bool jpeg, int quality)
{
    if (jpeg && image.has_alpha()) {
        const bool wide = image.format() == VIPS_FORMAT_USHORT;
        image = image.flatten(vips::VImage::option()
                                  ->set("background", wide ? 65535.0 : 255.0)
                                  ->set("max_alpha", wide ? 65535.0 : 255.0));
    }
    if (jpeg && image.xres() == kNoResolution && image.yres() == kNoResolution)
        image = image.copy(vips::VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4));
    Encoded encoded;
    void *buffer = nullptr;
    // Optimised Huffman tables: the same pixels in fewer bytes.
    image.write_to_buffer(jpeg ? ".jpg" : ".png", &buffer, &encoded.size,
                          jpeg ? vips::VImage::option()->set("Q", quality)->set("optimize_coding", true) : nullptr);
    encoded.buffer.reset(buffer);
    // libvips writes its stand-in for an unknown resolution, which readers
    // show as 25.4 dpi: a PNG says none instead, and a JPEG the 72 dpi that
    // EXIF designates for an unknown resolution (it has no "none").
    if (!jpeg && image.xres() == kNoResolution && image.yres() == kNoResolution)
        encoded.size = drop_png_chunks(static_cast<unsigned char *>(buffer), encoded.size, "pHYs");
    // libpng writes a photo's EXIF block twice, before the pixels and again
    // after them, which strict readers refuse: the first stays (it says
    // orientation 1, the pixels being upright), with the profile and text.
    if (!jpeg)
        encoded.size = drop_png_chunks(static_cast<unsigned char *>(buffer), encoded.size, "eXIf", 1);
    return encoded;
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The bytes of the file at path when it is still the file that was decoded
// (seen as before) and shorter than below; nothing otherwise.
std::optional<QByteArray> unchanged_bytes(const QByteArray &path, const struct stat &before, size_t below)
{
    if (before.st_size <= 0 || quint64(before.st_size) >= below || before.st_size >= INT_MAX)
        return std::nullopt;
    const RegularFile file(path);
    if (!file.is_open())
        return std::nullopt;
    const int fd = file.fd();
    QByteArray bytes;
    if (same_file(before, file.info())) {
        bytes.resize(int(before.st_size));
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got != bytes.size())
            bytes.clear();
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

}  // namespace

bool beyond_readers(const HeaderSize &size)
{
    return std::max(size.width, size.height) > (size.jpeg ? kJpegMostSide : VIPS_MAX_COORD);
}

ZipSize zip_output_size(const ZipSettings &settings, int w, int h)
{
    if (is_width_mode(settings.width_model)) {
        const int width = mode_width(settings.width_model);
        if (w <= width)
            return {w, h};
        return {width, std::max(1LL, std::llround(double(h) * width / w))};
    }
    const ZipSize box = normal_box(settings.divisor, w, h);
    if (w <= box.width && h <= box.height)
        return {w, h};
    // One factor for both sides, the larger, as the shrink takes it.
    const double factor = std::max(double(w) / double(box.width), double(h) / double(box.height));
    return {std::max(1LL, std::llround(w / factor)), std::max(1LL, std::llround(h / factor))};
}

QString jpeg_too_large(ZipSize size)
{
    const QString side = size.height > kJpegMostSide ? Text::tr("高") : Text::tr("宽");
    return Text::tr("压缩后是%1×%2像素，jpg图片最多%3像素%4，存不下")
        .arg(size.width)
        .arg(size.height)
        .arg(kJpegMostSide)
        .arg(side);
}

ZipOutcome zip_one_image(const QByteArray &path, const OutputFolder &folder, const QString &target,
                         const ZipSettings &settings)
{
    const Result<ImageInfo> file = check_image_file(path, true);
    if (!file) {  // in a few words: a system's failure by its first line
        const QString &why = file.failure.reason();
        return {file.failure.is_system() ? why.section(QLatin1Char('\n'), 0, 0) : why, Failure()};
    }
    const ImageInfo &kind = file.value;
    struct stat before {};
    if (::stat(path.constData(), &before) != 0)
        before.st_size = 0;  // its bytes are then never kept
    const Source source {path, kind.jpeg, kind.orientation};
    const bool jpeg = settings.type == QLatin1String("jpg");
    ZipOutcome outcome;
    ZipSize reached;  // the size being encoded, for the reason when it fails
    Encoded out;
    try {
        // The header alone gives the size, which decides the box before any pixel is read.
        const vips::VImage header = source.load(1);
        const int w = header.width(), h = header.height();  // as shown
        // One pass: encoded, its file checked whole, and the input's own
        // bytes taken instead where they hold the same pixels in fewer bytes.
        auto encode_pass = [&](const Pass &pass, int quality) {
            reached = {pass.shrunk.width(), pass.shrunk.height()};
            Encoded encoded = encode(keep_physical_size(pass, w, h), jpeg, quality);
            if (!kind.jpeg && !png_image_complete(pass.loaded))
                throw vips::VError();
            // A photo stored turned (EXIF orientation 2 to 8) is always
            // written upright, never as its own bytes, which viewers that
            // ignore EXIF would show turned.
            if (kind.jpeg == jpeg && reached.width == w && reached.height == h && source.orientation == 1) {
                if (std::optional<QByteArray> input = unchanged_bytes(path, before, encoded.size)) {
                    encoded.input = std::move(*input);
                    encoded.kept_input = true;
                }
            }
            return encoded;
        };
        out = encode_pass(first_pass(source, settings, w, h), settings.quality);
        const quint64 most = quint64(settings.most_bytes);
        if (most > 0 && out.bytes() > most) {
            outcome.refitted = true;
            const ZipSize first = reached;
            int quality = settings.quality;
            if (jpeg && quality - kQualityStep >= kLowestStepQuality) {
                // The quality steps encode the same pixels again: held in
                // memory when they are few, read from the file again when not.
                const bool held = double(first.width) * double(first.height) * header.bands()
                                      * double(VIPS_IMAGE_SIZEOF_ELEMENT(header.get_image()))
                                  <= kMostHeldBytes;
                Pass same;
                if (held) {
                    same = first_pass(source, settings, w, h);
                    same.shrunk = same.shrunk.copy_memory();
                }
                while (out.bytes() > most && quality - kQualityStep >= kLowestStepQuality) {
                    quality -= kQualityStep;
                    out = encode_pass(held ? same : first_pass(source, settings, w, h), quality);
                }
            }
            // Sides from the first output's, so that every step takes pixels
            // away. The bytes fall about with the area: steps they already
            // show to be too large are passed over, but not the one before
            // the first that should fit, in case they fall slower.
            int steps = 0;
            for (double bytes = double(out.bytes()); bytes > double(most); bytes *= kSideStep * kSideStep)
                ++steps;
            double scale = std::pow(kSideStep, std::max(0, steps - 2));
            while (out.bytes() > most && (reached.width > 1 || reached.height > 1)) {
                scale *= kSideStep;
                out = encode_pass(shrink_pass(source, w, h, zip_clamp_side(first.width * scale),
                                              zip_clamp_side(first.height * scale)),
                                  quality);
            }
        }
    } catch (const vips::VError &) {
        vips_error_clear();  // the job names the file; later messages must not carry this one
        const std::optional<HeaderSize> stated = image_header_size(path);
        if (stated && beyond_readers(*stated))
            return {Text::tr("是%1×%2像素的%3图片，超过了%4能读的上限（宽和高最多%5像素），无法读取；"
                                   "请先把它裁成几张较小的图片")
                        .arg(stated->width)
                        .arg(stated->height)
                        .arg(stated->jpeg ? QStringLiteral("jpg") : QStringLiteral("png"),
                             stated->jpeg ? Text::tr("jpg解码库") : Text::tr("图像库libvips"))
                        .arg(stated->jpeg ? kJpegMostSide : VIPS_MAX_COORD),
                    Failure(), true};
        if (jpeg && std::max(reached.width, reached.height) > kJpegMostSide)
            return {jpeg_too_large(reached) + Text::tr("；请选png格式"), Failure(), true};
        return {Text::tr("已损坏，无法读取"), Failure()};
    }
    // Even one pixel is too large: what the file carries besides its pixels
    // (a colour profile, say) is over the limit. Nothing is written that breaks it.
    if (settings.most_bytes > 0 && out.bytes() > quint64(settings.most_bytes))
        return {Text::tr("缩到最小仍有 %1 字节，超过了每张最多 %2 字节的上限").arg(out.bytes()).arg(settings.most_bytes),
                Failure(), true};
    outcome.kept_input = out.kept_input;
    if (const Failure written = write_whole_file(folder, target, out.data(), out.bytes()))
        outcome.output = written.about(Text::tr("无法写入压缩结果"), folder.file_path(target));
    return outcome;
}
