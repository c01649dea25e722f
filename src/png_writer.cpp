/*
 * Turns a libvips image into a PNG file, deflating it in parallel where bands and format allow.
 * libvips delivers rows in order; they collect in a strip that goes to its own task once full,
 * while a queue of futures keeps the strips in image order. Finished strips leave from the front
 * of that queue, each as one IDAT chunk, and fold their checksum into the running one. A failed
 * write or strip clears one shared flag, after which nothing more reaches the file. Around this, a
 * temporary file is written and closed, and only then takes the final name.
 */
#include "png_writer.h"

#include "worker.h"

#include <QByteArray>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <future>
#include <unistd.h>
#include <vips/vips8>
#include <zlib.h>

namespace {

using vips::VImage;

// PNG writing is mostly deflate, which libpng does on one thread. This writer
// cuts the image into strips and deflates them on every core, joined into one
// zlib stream with sync flushes, each strip primed with the 32 KB before it so
// the file stays as small as a one-thread write.
class ParallelPngWriter {
public:
    explicit ParallelPngWriter(std::FILE *file) : file_(file) {}

    bool write(VipsImage *image)
    {
        width_ = image->Xsize;
        bands_ = image->Bands;
        sample_bytes_ = image->BandFmt == VIPS_FORMAT_USHORT ? 2 : 1;
        row_bytes_ = size_t(width_) * size_t(bands_) * size_t(sample_bytes_);
        // Indexed by band count: 1 gives grey (0), 2 grey with alpha (4), 3 RGB (2) and 4 RGB with
        // alpha (6).
        static const int colour_types[] = {0, 0, 4, 2, 6};
        QByteArray header("\x89PNG\r\n\x1a\n", 8);
        put(header);
        QByteArray ihdr;
        append_u32(ihdr, quint32(width_));
        append_u32(ihdr, quint32(image->Ysize));
        ihdr += char(sample_bytes_ * 8);
        ihdr += char(colour_types[bands_]);
        ihdr += QByteArray(3, '\0');  // deflate, adaptive filtering, no interlace
        chunk("IHDR", ihdr);
        // A strip is handed on as soon as it reaches kStripBytes, so it overshoots by less than
        // one row with its filter byte, and this room avoids reallocation.
        strip_.reserve(int(kStripBytes + row_bytes_ + 1));
        if (vips_sink_disc(image, &ParallelPngWriter::take_rows, this) != 0)
            return false;
        if (!strip_.isEmpty())
            submit();
        // Must be drained before the tail is built: adler_ covers the whole image only once the
        // last strip is folded in.
        while (!pending_.empty())
            write_oldest();
        // The closing empty block and the checksum of the whole stream.
        QByteArray tail = finish_block();
        append_u32(tail, adler_);
        chunk("IDAT", tail);
        chunk("IEND", QByteArray());
        return ok_;
    }

    // Check this before write(): the band limit keeps the colour_types index in range, and write()
    // takes every format but USHORT as one byte a sample.
    static bool can_write(VipsImage *image)
    {
        return image->Bands >= 1 && image->Bands <= 4
            && (image->BandFmt == VIPS_FORMAT_UCHAR || image->BandFmt == VIPS_FORMAT_USHORT);
    }

    int io_error() const { return io_error_; }  // errno of the write that failed, or 0

private:
    static constexpr int kStripBytes = 4 << 20;
    static constexpr int kWindow = 32 << 10;

    // What one strip's task gives back. adler and length describe the bytes before compression;
    // adler32_combine needs both.
    struct Deflated {
        QByteArray bytes;
        quint32 adler = 1;
        qint64 length = 0;
        bool ok = true;
    };

    // Called by libvips from C: no exception may leave it.
    static int take_rows(VipsRegion *region, VipsRect *area, void *self)
    {
        auto *writer = static_cast<ParallelPngWriter *>(self);
        try {
            writer->append_rows(region, area);
        } catch (...) {
            writer->ok_ = false;
        }
        // -1 makes vips_sink_disc stop, so no further rows are computed for a file that is already
        // lost.
        return writer->ok_ ? 0 : -1;
    }

    void append_rows(VipsRegion *region, VipsRect *area)
    {
        ParallelPngWriter *writer = this;
        for (int y = area->top; y < area->top + area->height; ++y) {
            writer->strip_ += '\0';  // filter type: none
            const auto *row = reinterpret_cast<const char *>(VIPS_REGION_ADDR(region, area->left, y));
            const int at = writer->strip_.size();
            writer->strip_.append(row, int(writer->row_bytes_));
            if (writer->sample_bytes_ == 2) {  // PNG samples are big-endian
                char *p = writer->strip_.data() + at;
                // On a little-endian host the sample 0x1234 lies in memory as 34 12 and becomes 12
                // 34 here.
                for (size_t i = 0; i + 1 < writer->row_bytes_; i += 2)
                    std::swap(p[i], p[i + 1]);
            }
            // Tested only after a whole row, so strips end on row boundaries. With 1000 RGB pixels
            // of 8 bits, a row takes 3001 bytes and a strip is submitted after 1398 rows.
            if (writer->strip_.size() >= kStripBytes)
                writer->submit();
        }
    }

    void submit()
    {
        const QByteArray dictionary = previous_tail_;
        // Must be taken before the swap below empties strip_. Only the last strip can be shorter
        // than the window, and no strip follows that one.
        previous_tail_ = strip_.right(kWindow);
        const bool first = first_;
        first_ = false;
        QByteArray data;
        data.swap(strip_);
        strip_.reserve(int(kStripBytes + row_bytes_ + 1));
        // The task owns its bytes and dictionary, because strip_ and previous_tail_ change while
        // it runs.
        pending_.push_back(std::async(std::launch::async, [data = std::move(data), dictionary, first] {
            return deflate_strip(data, dictionary, first);
        }));
        const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
        // Bounds the memory held in strips: with 8 threads, submitting the ninth waits for the
        // oldest and writes it.
        while (pending_.size() > threads)
            write_oldest();
    }

    static Deflated deflate_strip(const QByteArray &data, const QByteArray &dictionary, bool first)
    {
        Deflated out;
        z_stream z {};
        // Negative window bits give raw deflate without header or trailer, so the pieces can be
        // laid end to end; 15 bits are the 32 KB of kWindow.
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            out.ok = false;
            return out;
        }
        if (!dictionary.isEmpty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dictionary.constData()), uInt(dictionary.size()));
        // Raw deflate omits the two-byte zlib header, so the first strip carries it, and no other
        // may.
        if (first)
            out.bytes = QByteArray("\x78\x9c", 2);
        const int start = out.bytes.size();
        // The 16 spare bytes leave room for the empty block that the sync flush appends.
        out.bytes.resize(start + int(deflateBound(&z, uLong(data.size()))) + 16);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef *>(out.bytes.data() + start);
        z.avail_out = uInt(out.bytes.size() - start);
        // A sync flush ends on a byte boundary without marking the last block, so the next strip
        // can follow directly. Input left over counts as failure.
        out.ok = deflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_in == 0;
        out.bytes.resize(int(out.bytes.size() - z.avail_out));
        deflateEnd(&z);
        out.adler = quint32(adler32(1, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        out.length = data.size();
        return out;
    }

    QByteArray finish_block()
    {
        // With first_ still set no strip was submitted, so the zlib header has to come from here.
        QByteArray out = first_ ? QByteArray("\x78\x9c", 2) : QByteArray();
        z_stream z {};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            ok_ = false;
            return out;
        }
        unsigned char buffer[16];
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        deflate(&z, Z_FINISH);
        out.append(reinterpret_cast<const char *>(buffer), int(sizeof buffer - z.avail_out));
        deflateEnd(&z);
        return out;
    }

    void write_oldest()
    {
        // Waits for the oldest strip even if later ones are ready, since chunks must follow image
        // order. get() also rethrows what the task threw.
        const Deflated done = pending_.front().get();
        pending_.pop_front();
        if (!done.ok)
            ok_ = false;
        // Gives the checksum as if all bytes had been read in one pass. The initial 1 is the
        // checksum of no data, so the first strip's own value comes out unchanged.
        adler_ = quint32(adler32_combine(adler_, done.adler, done.length));
        chunk("IDAT", done.bytes);
    }

    static void append_u32(QByteArray &bytes, quint32 value)
    {
        // Most significant byte first, as PNG and the zlib trailer require: 640 becomes 00 00 02
        // 80.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xff);
    }

    void chunk(const char *type, const QByteArray &data)
    {
        QByteArray head;
        append_u32(head, quint32(data.size()));
        head.append(type, 4);
        // The CRC covers type and data but not the length, so it starts with the type and carries
        // on through the data.
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(type), 4));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        QByteArray tail;
        append_u32(tail, crc);
        put(head);
        put(data);
        put(tail);
    }

    // Keeps the first error only: once ok_ is false nothing is written, so io_error_ is not
    // overwritten. EIO stands in when errno is 0, because callers read 0 as no write error.
    void put(const QByteArray &bytes)
    {
        if (ok_ && !bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file_) != size_t(bytes.size())) {
            ok_ = false;
            io_error_ = errno ? errno : EIO;
        }
    }

    std::FILE *file_;
    int width_ = 0;
    int bands_ = 0;
    int sample_bytes_ = 1;
    size_t row_bytes_ = 0;
    QByteArray strip_;
    QByteArray previous_tail_;
    bool first_ = true;
    bool ok_ = true;
    int io_error_ = 0;
    quint32 adler_ = 1;
    std::deque<std::future<Deflated>> pending_;
};

// Saves image as PNG into file: our parallel writer for 8- and 16-bit images
// of up to four bands (every canvas the stitchers make), libvips otherwise.
WriteResult write_png(const VImage &image, std::FILE *file)
{
    WriteResult result;
    VipsImage *in = image.get_image();
    if (!ParallelPngWriter::can_write(in)) {
        void *encoded = nullptr;
        size_t size = 0;
        try {
            image.write_to_buffer(".png", &encoded, &size);
        } catch (const vips::VError &error) {
            return {false, 0, vips_reason(error)};
        }
        if (std::fwrite(encoded, 1, size, file) != size)
            result = {false, errno ? errno : EIO, QString()};
        // The buffer comes from GLib's allocator and belongs to the caller.
        g_free(encoded);
        return result;
    }
    ParallelPngWriter writer(file);
    bool written = false;
    try {
        written = writer.write(in);
    } catch (...) {  // out of memory or threads
    }
    // Checked first, because a failed write also makes the sink fail, and the errno is the real
    // cause.
    if (writer.io_error())
        return {false, writer.io_error(), QString()};
    if (!written) {
        result = {false, 0, QString::fromUtf8(vips_error_buffer()).trimmed()};
        vips_error_clear();
    }
    return result;
}

}  // namespace

// Writes under a temporary name in the same folder, then renames, so a
// stopped or failed job never leaves a half-written file behind. The user
// never sees the temporary name: every failure names path.
WriteResult save_png(const VImage &image, const QString &path)
{
    const QByteArray part = temporary_path(path);
    std::FILE *file = std::fopen(part.constData(), "wb");
    if (!file)
        return {false, errno, QString()};
    WriteResult result = write_png(image, file);
    // Closing flushes buffered bytes, so a full disk may show only here. An earlier failure keeps
    // its own cause.
    if (std::fclose(file) != 0 && result.ok)
        result = {false, errno, QString()};
    if (!result.ok) {
        ::unlink(part.constData());
        return result;
    }
    if (const int cause = replace_with_temporary(part, path))
        return {false, cause, QString()};
    return result;
}
