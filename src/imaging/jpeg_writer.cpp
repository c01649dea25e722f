#include "jpeg_writer.h"

#include "output_folder.h"
#include "vips_setup.h"

#include <cerrno>
#include <cstdio>
#include <vips/vips8>

using vips::VImage;

VImage jpeg_pixels(const VImage &image)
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

Failure save_jpeg(const VImage &image, int quality, AtomicFile &file)
{
    if (Failure failure = file.open())
        return failure;
    VImage pixels = jpeg_pixels(image);
    // JPEG has no "none": the 72 dpi that EXIF designates for an unknown resolution.
    if (pixels.xres() == kNoResolution && pixels.yres() == kNoResolution)
        pixels = pixels.copy(VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4));
    const int fd = fileno(file.stream());
    Failure failure;
    try {
        errno = 0;
        const vips::VTarget target = vips::VTarget::new_to_descriptor(fd);
        // Optimised Huffman tables: the same pixels in fewer bytes.
        pixels.jpegsave_target(target, VImage::option()->set("Q", quality)->set("optimize_coding", true));
    } catch (const vips::VError &error) {
        // A full disk leaves errno set by the write that failed.
        failure = errno == ENOSPC || errno == EIO || errno == EDQUOT ? Failure::from_errno(errno)
                                                                      : Failure(vips_reason(error));
    }
    if (failure)
        file.discard();
    return failure;
}
