#include "jpeg_writer.h"

#include "output_folder.h"
#include "vips_setup.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vips/vips8>

using vips::VImage;

namespace {

// What JPEG holds of image.
VImage writable_pixels(const VImage &image)
{
    VImage out = image;
    const bool deep = out.format() == VIPS_FORMAT_USHORT;
    const double white = deep ? 65535.0 : 255.0;
    if (out.has_alpha())
        out = out.flatten(VImage::option()->set("background", white)->set("max_alpha", white));
    // Rounded as the canvas rounds 16 bits to 8, so white stays 255.
    out = deep ? ((out + 128) / 257).cast(VIPS_FORMAT_UCHAR) : out.cast(VIPS_FORMAT_UCHAR);
    return out.copy(VImage::option()->set("interpretation",
                                          out.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
}

// The file's descriptor as libvips' target, keeping the system's reason
// when a write fails: a full disk is the user's to fix, not a bad image.
struct Sink {
    int fd = -1;
    int error = 0;
};

gint64 write_to_sink(VipsTargetCustom *, const void *data, gint64 length, void *a)
{
    auto *sink = static_cast<Sink *>(a);
    ssize_t written;
    do
        written = ::write(sink->fd, data, size_t(length));
    while (written < 0 && errno == EINTR);
    if (written < 0)
        sink->error = errno;
    return written;
}

}  // namespace

Failure save_jpeg(const VImage &image, int quality, AtomicFile &file)
{
    if (Failure failure = file.open())
        return failure;
    Failure failure;
    Sink sink;
    sink.fd = fileno(file.stream());
    VipsTargetCustom *target = vips_target_custom_new();
    g_signal_connect(target, "write", G_CALLBACK(write_to_sink), &sink);
    try {
        VImage pixels = writable_pixels(image);
        // JPEG has no "none": the 72 dpi that EXIF designates for an unknown resolution.
        if (pixels.xres() == kNoResolution && pixels.yres() == kNoResolution)
            pixels = pixels.copy(VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4));
        // The standard Huffman tables: libjpeg would keep every coefficient of
        // the image to optimise them, 480 MB for a 1224 x 65500 part; so the
        // rows stream through and memory stays a strip's.
        if (vips_jpegsave_target(pixels.get_image(), VIPS_TARGET(target), "Q", quality, nullptr))
            throw vips::VError();
    } catch (const vips::VError &error) {
        const QString reason = vips_reason(error);
        failure = sink.error ? Failure::from_errno(sink.error) : Failure(reason);
    }
    g_object_unref(target);
    if (failure)
        file.discard();
    return failure;
}
