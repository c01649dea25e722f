#include "image_files.h"

#include "exif_orientation.h"
#include "file_window.h"
#include "folder_listing.h"
#include "native_path.h"
#include "paths.h"
#include "png_fit.h"
#include "png_format.h"
#include "failure.h"
#include "regular_file.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A header that promises more than the data holds would have the decoders
// size their buffers from the header alone, gigabytes for a file of a few
// bytes: it is refused before any of them sees it. Made when used: a text
// made at start-up would come before the translation is installed.
QString size_mismatch()
{
    return Text::tr("图片文件头写的尺寸和数据不符，文件可能已损坏或被改过");
}

QString png_problem(PngFit fit)
{
    switch (fit) {
    case PngFit::beyond_data:
        return size_mismatch();
    case PngFit::interlaced_too_large:
        return Text::tr("是隔行扫描的超大png图片，要整张解码，内存不够（可先另存为非隔行扫描的png）");
    default:
        return QString();
    }
}

// The offset of the next marker at or after at in file (a 0xFF that is not
// stuffing, a restart marker or fill), or the file's end.
quint64 next_marker(FileWindow &file, quint64 at, quint64 end)
{
    while (at + 1 < end) {
        const unsigned char *p = file.at(at, 2);
        if (!p)
            return end;
        const size_t left = size_t(std::min<quint64>(file.held_end(), end) - at);
        const auto *ff = static_cast<const unsigned char *>(std::memchr(p, 0xff, left));
        if (!ff) {
            at += left;
            continue;
        }
        at += quint64(ff - p);
        const unsigned char *pair = file.at(at, 2);
        if (!pair)
            return end;
        if (pair[1] == 0 || (pair[1] >= 0xd0 && pair[1] <= 0xd7) || pair[1] == 0xff)
            at += pair[1] == 0xff ? 1 : 2;
        else
            return at;
    }
    return end;
}

enum class JpegFit { fits, beyond_data, too_large };

// A JPEG decoder that keeps the whole image (a progressive file, or one whose
// first scan lacks a component) holds two bytes per coefficient; a file
// needing more than this is refused.
constexpr quint64 kMaxJpegCoefficientBytes = quint64(1) << 30;

// Whether the scans of the JPEG open at fd can carry the blocks its frame
// promises. A Huffman code is at least one bit, so every block of a
// sequential scan costs two bits at the least (its DC difference and the end
// of its AC run) and every block of a first DC scan of a progressive file one
// bit; runs of empty blocks make any other scan nearly free, and arithmetic
// coding any block, so those are not judged. Anything this walk cannot read
// is left to the decoder.
JpegFit jpeg_fit(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return JpegFit::fits;
    const quint64 end = quint64(info.st_size);
    FileWindow file(fd);
    auto u16 = [](const unsigned char *p) { return unsigned(p[0]) << 8 | p[1]; };
    struct Component {
        int id, h, v;
        quint64 blocks_wide, blocks_high;
    };
    std::vector<Component> components;
    bool progressive = false, huffman = false, buffered = false, first_scan = true;
    quint64 at = 2;
    while (at + 4 <= end) {
        const unsigned char *mark = file.at(at, 4);
        if (!mark || mark[0] != 0xff)
            break;
        const int type = mark[1];
        if (type == 0xff) {  // fill
            ++at;
            continue;
        }
        if (type == 0xd9)
            break;
        if (type == 0x01 || (type >= 0xd0 && type <= 0xd7)) {
            at += 2;
            continue;
        }
        const unsigned length = u16(mark + 2);
        if (length < 2)
            break;
        const unsigned char *segment = file.at(at + 4, length - 2);
        if (!segment)
            break;
        const bool frame = type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc;
        if (frame) {
            if (!components.empty() || length < 8)
                break;
            // Only the modes this walk understands: sequential and progressive, Huffman or arithmetic.
            if (type != 0xc0 && type != 0xc1 && type != 0xc2 && type != 0xc9 && type != 0xca)
                return JpegFit::fits;
            progressive = type == 0xc2 || type == 0xca;
            huffman = type < 0xc8;
            const quint64 height = u16(segment + 1), width = u16(segment + 3);
            const unsigned count = segment[5];
            if (height == 0 || width == 0 || count == 0 || length < 8 + 3 * count)
                return JpegFit::fits;
            int h_max = 1, v_max = 1;
            for (unsigned i = 0; i < count; ++i) {
                const int h = segment[7 + 3 * i] >> 4, v = segment[7 + 3 * i] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return JpegFit::fits;
                components.push_back({segment[6 + 3 * i], h, v, 0, 0});
                h_max = std::max(h_max, h);
                v_max = std::max(v_max, v);
            }
            for (Component &c : components) {
                c.blocks_wide = (width * quint64(c.h) + 8 * quint64(h_max) - 1) / (8 * quint64(h_max));
                c.blocks_high = (height * quint64(c.v) + 8 * quint64(v_max) - 1) / (8 * quint64(v_max));
            }
        } else if (type == 0xda) {
            if (components.empty() || length < 6)
                break;
            const unsigned count = segment[0];
            if (count == 0 || length < 6 + 2 * count)
                break;
            const int ss = segment[1 + 2 * count], ah = segment[3 + 2 * count] >> 4;
            if (first_scan)
                buffered = progressive || count < components.size();
            first_scan = false;
            quint64 blocks = 0;
            for (unsigned i = 0; i < count; ++i)
                for (const Component &c : components)
                    if (c.id == segment[1 + 2 * i])
                        blocks += c.blocks_wide * c.blocks_high;
            const quint64 data = at + 2 + length;
            const quint64 next = next_marker(file, data, end);
            const quint64 bits_each = !huffman ? 0 : !progressive ? 2 : ss == 0 && ah == 0 ? 1 : 0;
            if (blocks * bits_each > (next - data) * 8)
                return JpegFit::beyond_data;
            at = next;
            continue;
        }
        at += 2 + length;
    }
    if (buffered) {
        quint64 coefficients = 0;
        for (const Component &c : components)
            coefficients += c.blocks_wide * c.blocks_high * 64;
        if (coefficients * 2 > kMaxJpegCoefficientBytes)
            return JpegFit::too_large;
    }
    return JpegFit::fits;
}

QString jpeg_problem(JpegFit fit)
{
    switch (fit) {
    case JpegFit::beyond_data:
        return size_mismatch();
    case JpegFit::too_large:
        return Text::tr("是超大的渐进式jpg图片，要整张解码，占用的内存太多（可先另存为普通的jpg）");
    default:
        return QString();
    }
}

}  // namespace

// Only a regular file (links followed) is opened, and first only for its
// signature: a pipe would block open() and a device would feed a decoder
// forever; a file of another format under a PNG name goes no further.
Result<ImageInfo> check_image_file(const QByteArray &native, bool jpeg_allowed)
{
    const RegularFile file(native);
    if (file.special())
        return Failure(Text::tr("不是普通文件，而是文件夹、设备、管道或指向它们的链接"));
    if (!file.is_open())
        return Failure::from_errno(file.error());
    const int fd = file.fd();
    unsigned char head[kPngSignatureBytes] = {};
    ssize_t got = 0;
    do
        got = ::read(fd, head, sizeof head);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Failure::from_errno(errno);
    if (got == 0)
        return Failure(Text::tr("是一个空文件，不是图片"));
    ImageInfo info;
    QString problem;
    if (is_png_signature(head, size_t(got)))
        problem = png_problem(png_fit(fd));
    else if ((info.jpeg = jpeg_allowed && got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff))
        problem = jpeg_problem(jpeg_fit(fd));
    else
        problem = jpeg_allowed ? Text::tr("不是png或jpg图片（文件里是别的格式）")
                               : Text::tr("不是png图片（文件里是别的格式）");
    if (!problem.isEmpty())
        return Failure(problem);
    if (info.jpeg)
        info.orientation = jpeg_orientation(fd);
    return info;
}

std::optional<HeaderSize> image_header_size(const QByteArray &native)
{
    const RegularFile opened(native);
    std::optional<HeaderSize> size;
    if (opened.is_open()) {
        const struct stat &info = opened.info();
        FileWindow file(opened.fd());
        auto u16 = [](const unsigned char *p) { return int(unsigned(p[0]) << 8 | p[1]); };
        const unsigned char *head = file.at(0, kPngSignatureBytes + 16);
        if (head && is_png_signature(head, kPngSignatureBytes) && std::memcmp(head + 12, "IHDR", 4) == 0) {
            const unsigned char *p = head + 16;
            const quint64 width = quint64(p[0]) << 24 | quint64(p[1]) << 16 | quint64(p[2]) << 8 | p[3];
            const quint64 height = quint64(p[4]) << 24 | quint64(p[5]) << 16 | quint64(p[6]) << 8 | p[7];
            if (width > 0 && height > 0 && width <= 0x7fffffff && height <= 0x7fffffff)
                size = HeaderSize {int(width), int(height), false};
        } else if (const unsigned char *soi = file.at(0, 2); soi && soi[0] == 0xff && soi[1] == 0xd8) {
            // The segments in front of the frame header (EXIF and the like) are skipped by their lengths.
            quint64 at = 2;
            const quint64 end = quint64(info.st_size);
            while (at + 4 <= end) {
                const unsigned char *mark = file.at(at, 4);
                if (!mark || mark[0] != 0xff)
                    break;
                const int type = mark[1];
                if (type == 0xff) {
                    ++at;
                    continue;
                }
                if (type == 0xd8 || type == 0x01 || (type >= 0xd0 && type <= 0xd7)) {
                    at += 2;
                    continue;
                }
                if (type == 0xd9 || type == 0xda)
                    break;
                const bool frame = type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc;
                const unsigned char *segment = frame ? file.at(at + 4, 5) : nullptr;
                if (frame) {
                    if (segment && u16(segment + 1) > 0 && u16(segment + 3) > 0)
                        size = HeaderSize {u16(segment + 3), u16(segment + 1), true};
                    break;
                }
                at += 2 + quint64(u16(mark + 2));
            }
        }
    }
    return size;
}

// The path of an entry as the user sees it. A name that is not UTF-8 shows
// its foreign bytes as "\xB1": say so, or the user cannot find it.
QString shown_path(const QString &dir, const FolderEntry &entry)
{
    const QString path = join_path(dir, entry.name);
    if (!has_foreign_bytes(entry.name))
        return path;
    return path + Text::tr("（文件名里有无法识别的字符）");
}
