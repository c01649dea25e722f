/*
 * Finds how a JPEG's stored pixels are to be turned, and turns them. jpeg_orientation walks the
 * segments up to the first scan and hands the TIFF block of an Exif segment to exif_orientation,
 * which searches the block's first directory. Both answer 1 whenever something is missing or
 * unreadable, and upright turns nothing for 1, so callers need no error path.
 */
#include "exif_orientation.h"

#include "file_window.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr size_t kIfdEntryBytes = 12;
constexpr unsigned char kExifName[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

int exif_orientation(const unsigned char *tiff, size_t size)
{
    if (!tiff || size < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    // Neither reader checks bounds: the caller must know that at + 2, or at + 4 for u32, lies
    // within size.
    auto u16 = [&](size_t at) { return little ? unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8
                                              : unsigned(tiff[at]) << 8 | unsigned(tiff[at + 1]); };
    auto u32 = [&](size_t at) {
        return little ? quint64(u16(at)) | quint64(u16(at + 2)) << 16 : quint64(u16(at)) << 16 | quint64(u16(at + 2));
    };
    if (u16(2) != 42)
        return 1;
    // Every offset is checked against the block before it is followed: the
    // header is the file's, not ours.
    const quint64 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > size)
        return 1;
    const quint64 count = u16(size_t(ifd));
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = ifd + 2 + i * kIfdEntryBytes;
        // A count larger than the block can hold ends the search at the last whole entry.
        if (entry + kIfdEntryBytes > size)
            break;
        if (u16(size_t(entry)) != kOrientationTag)
            continue;
        // A single short fits in the entry itself, in the first two bytes of its value field, so
        // no offset has to be followed.
        if (u16(size_t(entry + 2)) != kShortType || u32(size_t(entry + 4)) != 1)
            return 1;
        const unsigned value = u16(size_t(entry + 8));
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int jpeg_orientation(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return 1;
    const quint64 end = quint64(info.st_size);
    FileWindow file(fd);
    const unsigned char *soi = file.at(0, 2);
    if (!soi || soi[0] != 0xff || soi[1] != 0xd8)
        return 1;
    // The segments in front of the first scan, each skipped by its length;
    // the walk is as long as the file at most.
    quint64 at = 2;
    while (at + 4 <= end) {
        const unsigned char *mark = file.at(at, 4);
        if (!mark || mark[0] != 0xff)
            return 1;
        const int type = mark[1];
        // Steps one byte, not two, as the second 0xff may itself begin the marker: FF FF E1 is
        // read next as FF E1.
        if (type == 0xff) {  // fill
            ++at;
            continue;
        }
        if (type == 0x01 || (type >= 0xd0 && type <= 0xd8)) {
            at += 2;
            continue;
        }
        if (type == 0xd9 || type == 0xda)
            return 1;
        const unsigned length = unsigned(mark[2]) << 8 | mark[3];
        // The length counts its own two bytes; a smaller one would make length - 2 wrap below.
        if (length < 2)
            return 1;
        // Reading the segment may refill the window under mark, so type and length were copied out
        // first.
        if (type == 0xe1 && length >= 2 + sizeof kExifName) {
            // A segment is at most 65,533 bytes, within the window's 64 KiB.
            const unsigned char *segment = file.at(at + 4, length - 2);
            if (segment && std::memcmp(segment, kExifName, sizeof kExifName) == 0)
                return exif_orientation(segment + sizeof kExifName, length - 2 - sizeof kExifName);
        }
        at += 2 + quint64(length);
    }
    return 1;
}

vips::VImage upright(const vips::VImage &image, int orientation)
{
    vips::VImage out = image;
    switch (orientation) {
    case 2:
        out = out.flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    case 3:
        out = out.rot(VIPS_ANGLE_D180);
        break;
    case 4:
        out = out.flip(VIPS_DIRECTION_VERTICAL);
        break;
    case 5:  // mirrored along the diagonal
        // The order matters: turning first keeps the top left pixel in its corner, mirroring first
        // would send it to the opposite one.
        out = out.rot(VIPS_ANGLE_D90).flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    case 6:
        out = out.rot(VIPS_ANGLE_D90);
        break;
    case 7:  // mirrored along the other diagonal
        out = out.rot(VIPS_ANGLE_D270).flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    case 8:
        out = out.rot(VIPS_ANGLE_D270);
        break;
    default:
        break;
    }
    // A fresh image, so that the mark does not reach the caller's.
    out = out.copy();
    out.set(VIPS_META_ORIENTATION, 1);
    // On its side, an image of xres 4 and yres 2 must state 2 and 4; nothing is done where the
    // values already agree.
    if (swaps_sides(orientation) && (out.xres() != image.yres() || out.yres() != image.xres()))
        out = out.copy(vips::VImage::option()->set("xres", image.yres())->set("yres", image.xres()));
    return out;
}
