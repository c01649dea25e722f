#include "png_writer.h"

#include "deflate_piece.h"
#include "output_folder.h"
#include "png_filter.h"
#include "png_format.h"
#include "vips_setup.h"

#include <QByteArray>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <libdeflate.h>
#include <unistd.h>
#include <vector>
#include <vips/vips8>
#include <zlib.h>

namespace {

using vips::VImage;

// PNG writing is mostly deflate, which libpng does with zlib on one thread.
// This writer cuts the image into strips that are filtered (filter_row) and
// deflated on every core with libdeflate, joined into one zlib stream (see
// deflate_piece). At level 2 with the filter, a long image of text pages is
// about as large as libvips' (zlib at level 6, unfiltered) for far less CPU
// time, and pictures and charts come out smaller. ISA-L's igzip, which can
// flush and prime, is faster still but clearly larger on text pages.
// BENCHMARKS.md has the figures.
class ParallelPngWriter {
public:
    explicit ParallelPngWriter(std::FILE *file) : file_(file) {}

    bool write(VipsImage *image)
    {
        width_ = image->Xsize;
        bands_ = image->Bands;
        sample_bytes_ = image->BandFmt == VIPS_FORMAT_USHORT ? 2 : 1;
        row_bytes_ = size_t(width_) * size_t(bands_) * size_t(sample_bytes_);
        static const int colour_types[] = {0, 0, 4, 2, 6};
        put(kPngSignature, sizeof kPngSignature);
        unsigned char ihdr[kPngIhdrBytes];
        png_ihdr(ihdr, quint32(width_), quint32(image->Ysize), sample_bytes_ * 8, colour_types[bands_]);
        chunk("IHDR", ihdr, sizeof ihdr);
        static const unsigned char zlib_header[2] = {0x78, 0x5e};  // deflate, 32 KB window, fast
        chunk("IDAT", zlib_header, sizeof zlib_header);
        if (vips_sink_disc(image, &ParallelPngWriter::take_rows, this) != 0)
            return false;
        if (strip_ && strip_->rows_size)
            submit();
        while (!pending_.empty())
            write_oldest();
        // The closing empty block and the checksum of the whole stream.
        unsigned char tail[sizeof kFinalBlock + 4];
        std::memcpy(tail, kFinalBlock, sizeof kFinalBlock);
        png_put32(tail + sizeof kFinalBlock, adler_);
        chunk("IDAT", tail, sizeof tail);
        chunk("IEND", nullptr, 0);
        return ok_;
    }

    static bool can_write(VipsImage *image)
    {
        return image->Bands >= 1 && image->Bands <= 4
            && (image->BandFmt == VIPS_FORMAT_UCHAR || image->BandFmt == VIPS_FORMAT_USHORT);
    }

    int io_error() const { return io_error_; }  // errno of the write that failed, or 0

private:
    static constexpr int kStripBytes = 4 << 20;
    static constexpr int kLevel = 2;

    // A strip's buffers and compressor, handed from strip to strip: fresh
    // multi-megabyte buffers for every strip cost more in page faults and
    // clearing than the filtering.
    struct Buffer {
        std::unique_ptr<unsigned char[]> data;
        size_t size = 0;
        unsigned char *reserve(size_t wanted)
        {
            if (size < wanted) {
                data.reset(new unsigned char[wanted]);
                size = wanted;
            }
            return data.get();
        }
    };
    struct StripWork {
        PieceDeflater deflater {kLevel};
        Buffer rows;  // raw rows in PNG byte order
        size_t rows_size = 0;
        Buffer filtered;
        Buffer packed;
    };

    struct Deflated {
        std::unique_ptr<StripWork> work;
        const unsigned char *bytes = nullptr;
        size_t size = 0;
        QByteArray fallback;  // zlib's piece, when libdeflate's could not be made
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
        return writer->ok_ ? 0 : -1;
    }

    void append_rows(VipsRegion *region, VipsRect *area)
    {
        for (int y = area->top; y < area->top + area->height; ++y) {
            const auto *row = reinterpret_cast<const char *>(VIPS_REGION_ADDR(region, area->left, y));
            if (!strip_)
                strip_ = take_spare();
            char *p = reinterpret_cast<char *>(strip_->rows.reserve(kStripBytes + row_bytes_)) + strip_->rows_size;
            std::memcpy(p, row, row_bytes_);
            strip_->rows_size += row_bytes_;
            if (sample_bytes_ == 2) {  // PNG samples are big-endian
                for (size_t i = 0; i + 1 < row_bytes_; i += 2)
                    std::swap(p[i], p[i + 1]);
            }
            if (strip_->rows_size >= size_t(kStripBytes))
                submit();
        }
    }

    std::unique_ptr<StripWork> take_spare()
    {
        if (spare_.empty())
            return std::make_unique<StripWork>();
        std::unique_ptr<StripWork> work = std::move(spare_.back());
        spare_.pop_back();
        return work;
    }

    // Hands the strip's rows to a thread, with the row above them for the filter.
    void submit()
    {
        std::unique_ptr<StripWork> work = std::move(strip_);
        const QByteArray above = prior_row_;
        prior_row_ = QByteArray(reinterpret_cast<const char *>(work->rows.data.get()) + work->rows_size - row_bytes_,
                                int(row_bytes_));
        const size_t row_bytes = row_bytes_;
        const size_t pixel_bytes = size_t(bands_) * size_t(sample_bytes_);
        pending_.push_back(std::async(std::launch::async, [above, row_bytes, pixel_bytes, work = std::move(work)]() mutable {
            return deflate_strip(above, row_bytes, pixel_bytes, std::move(work));
        }));
        const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
        while (pending_.size() > threads)
            write_oldest();
    }

    static Deflated deflate_strip(const QByteArray &above, size_t row_bytes, size_t pixel_bytes,
                                  std::unique_ptr<StripWork> work)
    {
        Deflated out;
        const size_t count = work->rows_size / row_bytes;
        work->rows_size = 0;
        const size_t size = count * (row_bytes + 1);
        unsigned char *filtered = work->filtered.reserve(size);
        const unsigned char *raw = work->rows.data.get();
        const auto *prior = above.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(above.constData());
        for (size_t y = 0; y < count; ++y) {
            filter_row(filtered + y * (row_bytes + 1), raw + y * row_bytes, prior, row_bytes, pixel_bytes);
            prior = raw + y * row_bytes;
        }
        if (work->deflater.ready()) {
            out.bytes = work->packed.reserve(work->deflater.bound(size));
            out.size = work->deflater.deflate(filtered, size, work->packed.data.get());
        }
        if (out.size == 0)
            out.ok = zlib_piece(filtered, size, out.fallback);
        out.adler = libdeflate_adler32(1, filtered, size);
        out.length = qint64(size);
        out.work = std::move(work);
        return out;
    }

    // The same piece of stream made by zlib with a sync flush, should libdeflate's fail.
    static bool zlib_piece(const unsigned char *data, size_t size, QByteArray &bytes)
    {
        z_stream z {};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        bytes.resize(int(deflateBound(&z, uLong(size))) + 16);
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = uInt(size);
        z.next_out = reinterpret_cast<Bytef *>(bytes.data());
        z.avail_out = uInt(bytes.size());
        const bool ok = deflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_in == 0;
        bytes.resize(int(bytes.size() - int(z.avail_out)));
        deflateEnd(&z);
        return ok;
    }

    void write_oldest()
    {
        Deflated done = pending_.front().get();
        pending_.pop_front();
        if (!done.ok)
            ok_ = false;
        adler_ = quint32(adler32_combine(adler_, done.adler, done.length));
        if (done.size)
            chunk("IDAT", done.bytes, done.size);
        else
            chunk("IDAT", done.fallback.constData(), size_t(done.fallback.size()));
        spare_.push_back(std::move(done.work));
    }

    void chunk(const char *type, const void *data, size_t size)
    {
        write_png_chunk([this](const unsigned char *bytes, size_t count) { put(bytes, count); }, type, data, size);
    }

    void put(const void *bytes, size_t size)
    {
        if (ok_ && size && std::fwrite(bytes, 1, size, file_) != size) {
            ok_ = false;
            io_error_ = errno ? errno : EIO;
        }
    }

    std::FILE *file_;
    int width_ = 0;
    int bands_ = 0;
    int sample_bytes_ = 1;
    size_t row_bytes_ = 0;
    std::unique_ptr<StripWork> strip_;  // the rows not yet handed out
    QByteArray prior_row_;              // the last row handed out
    bool ok_ = true;
    int io_error_ = 0;
    quint32 adler_ = 1;
    std::deque<std::future<Deflated>> pending_;
    std::vector<std::unique_ptr<StripWork>> spare_;
};

// Saves image as PNG into file: our parallel writer for 8- and 16-bit images
// of up to four bands (every canvas the stitchers make), libvips otherwise.
Failure write_png(const VImage &image, std::FILE *file)
{
    Failure result;
    VipsImage *in = image.get_image();
    if (!ParallelPngWriter::can_write(in)) {
        void *encoded = nullptr;
        size_t size = 0;
        try {
            image.write_to_buffer(".png", &encoded, &size);
        } catch (const vips::VError &error) {
            return Failure(vips_reason(error));
        }
        if (std::fwrite(encoded, 1, size, file) != size)
            result = Failure::from_errno(errno ? errno : EIO);
        g_free(encoded);
        return result;
    }
    ParallelPngWriter writer(file);
    bool written = false;
    try {
        written = writer.write(in);
    } catch (...) {  // out of memory or threads
    }
    if (writer.io_error())
        return Failure::from_errno(writer.io_error());
    if (!written) {
        result = Failure(QString::fromUtf8(vips_error_buffer()).trimmed());
        vips_error_clear();
    }
    return result;
}

}  // namespace

Failure save_png(const VImage &image, AtomicFile &file)
{
    if (Failure failure = file.open())
        return failure;
    Failure failure = write_png(image, file.stream());
    if (failure)
        file.discard();
    return failure;
}
