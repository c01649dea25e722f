#pragma once
// Photos as cameras store them, for the orientation and shareable-output
// tests: an upright picture of four coloured quadrants, stored turned as an
// EXIF orientation says and marked with it, and the checks of what the jobs
// made of it.
#include "support.h"
#include "vips_setup.h"

#include <QFile>
#include <array>
#include <cmath>
#include <vips/vips8>

namespace photo {

// Top left, top right, bottom left, bottom right: no two alike, so that a
// mirror or a turn of the picture moves some colour.
inline const std::array<std::vector<double>, 4> kQuadrants = {
    std::vector<double> {220, 40, 40}, std::vector<double> {40, 190, 60},
    std::vector<double> {40, 60, 220}, std::vector<double> {230, 210, 50}};

// The upright picture, width x height (both even).
inline vips::VImage upright_picture(int width, int height)
{
    std::vector<vips::VImage> parts;
    for (const std::vector<double> &colour : kQuadrants)
        parts.push_back((vips::VImage::black(width / 2, height / 2, vips::VImage::option()->set("bands", 3)) + colour)
                            .cast(VIPS_FORMAT_UCHAR));
    return vips::VImage::arrayjoin(parts, vips::VImage::option()->set("across", 2))
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The pixels a camera stores for the upright picture under orientation, by
// the EXIF definitions of where the stored first row and first column are
// shown: stored (x, y) is upright (u, v), mapped pixel by pixel.
inline vips::VImage stored_pixels(const vips::VImage &upright, int orientation)
{
    const int w = upright.width(), h = upright.height();
    const bool swapped = orientation >= 5;
    const vips::VImage xy = vips::VImage::xyz(swapped ? h : w, swapped ? w : h);
    const vips::VImage x = xy[0], y = xy[1];
    vips::VImage u, v;
    switch (orientation) {
    case 2: u = (w - 1) - x; v = y; break;                  // first column shown on the right
    case 3: u = (w - 1) - x; v = (h - 1) - y; break;        // upside down
    case 4: u = x; v = (h - 1) - y; break;                  // first row shown at the bottom
    case 5: u = y; v = x; break;                            // first row shown as the left side, top down
    case 6: u = (w - 1) - y; v = x; break;                  // first row as the right side, top down
    case 7: u = (w - 1) - y; v = (h - 1) - x; break;        // first row as the right side, bottom up
    case 8: u = y; v = (h - 1) - x; break;                  // first row as the left side, bottom up
    default: u = x; v = y; break;
    }
    return upright.mapim(u.bandjoin(v), vips::VImage::option()->set(
                                            "interpolate", vips::VInterpolate::new_from_name("nearest")))
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Gives image libvips' own sRGB profile and a resolution of dpi, as a
// camera's file has them.
inline vips::VImage with_profile_and_density(const vips::VImage &image, double dpi)
{
    vips::VImage out = image.copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
    VipsBlob *profile = nullptr;
    if (vips_profile_load("srgb", &profile, nullptr) == 0) {
        size_t size = 0;
        const void *data = vips_area_get_data(VIPS_AREA(profile), &size, nullptr, nullptr, nullptr);
        vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, data, size);
        vips_area_unref(VIPS_AREA(profile));
    }
    return out;
}

// A JPEG of the upright picture as a camera stores it under orientation,
// with libvips' EXIF block carrying the tag; a dpi above 0 adds a profile
// and that resolution.
inline QByteArray camera_jpeg(const vips::VImage &upright, int orientation, int quality = 90, double dpi = 0)
{
    vips::VImage stored = stored_pixels(upright, orientation).copy();
    if (dpi > 0)
        stored = with_profile_and_density(stored, dpi);
    stored.set("orientation", orientation);
    void *buffer = nullptr;
    size_t size = 0;
    stored.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", quality));
    QByteArray bytes(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    return bytes;
}

inline vips::VImage load(const QString &path)
{
    return vips::VImage::new_from_file(QFile::encodeName(path).constData());
}

// Whether the file says it is shown as stored: orientation 1 or none.
inline bool shown_as_stored(const QString &path)
{
    const vips::VImage image = load(path);
    return image.get_typeof("orientation") == 0 || image.get_int("orientation") == 1;
}

// Whether the area of image from (left, top), width x height, holds the upright
// picture: each quadrant's middle of its colour, within what JPEG and a shrink
// change.
inline bool holds_upright(const vips::VImage &image, int left, int top, int width, int height, QString *why)
{
    for (int q = 0; q < 4; ++q) {
        const int x = left + width / 4 + (q % 2) * width / 2, y = top + height / 4 + (q / 2) * height / 2;
        const std::vector<double> got = image.getpoint(x, y);
        for (int band = 0; band < 3; ++band)
            if (std::abs(got[size_t(band)] - kQuadrants[size_t(q)][size_t(band)]) > 30) {
                *why = QStringLiteral("quadrant %1 at (%2, %3) is %4 %5 %6")
                           .arg(q)
                           .arg(x)
                           .arg(y)
                           .arg(got[0])
                           .arg(got[1])
                           .arg(got[2]);
                return false;
            }
    }
    return true;
}

}  // namespace photo
