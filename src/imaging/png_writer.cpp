#include "png_writer.h"

#include "ordered_pipeline.h"
#include "output_folder.h"
#include "page_deflater.h"
#include "png_filter.h"
#include "png_format.h"
#include "scratch_buffer.h"
#include "vips_setup.h"
#include "zlib_frame.h"

#include <QByteArray>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>
#include <vips/vips8>
#include <zlib.h>

namespace {

// As new would: the strips' buffers are part of the image's pipeline.
unsigned char *reserved(ScratchBuffer &buffer, size_t size)
{
    unsigned char *data = buffer.reserve(size);
    if (!data)
        throw std::bad_alloc();
    return data;
}

using vips::VImage;

// PNG writing is mostly deflate, which libpng does with zlib on one thread.
// This writer cuts the image into strips that are filtered (filter_row) and
// deflated on every core (PageDeflater: our own matcher for text, igzip for
// photos, libdeflate at level 2 for noise), joined into one zlib stream (see
// deflate_piece). libvips hands the rows over in order on its write thread;
// the strips go through the ordered pipeline and are written in order as
// they come out. BENCHMARKS.md has why.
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
        if ((image->Xres != kNoResolution || image->Yres != kNoResolution) && image->Xres > 0 && image->Yres > 0) {
            unsigned char physical[kPngPhysBytes];
            png_phys(physical, image->Xres, image->Yres);
            chunk("pHYs", physical, sizeof physical);
        }
        chunk("IDAT", kZlibHeader, sizeof kZlibHeader);

        // A strip ends with the row that brings it to kStripBytes, so the
        // strips, and the bytes, do not depend on how the rows arrive.
        strip_rows_ = (size_t(kStripBytes) + row_bytes_ - 1) / row_bytes_;
        const int strips = int((size_t(image->Ysize) + strip_rows_ - 1) / strip_rows_);
        const int threads = std::max(1, QThread::idealThreadCount());
        buffer_limit_ = threads + 2;  // one filling, one waiting, the rest deflating
        OrderedPipeline<Deflated> pipeline(
            strips, threads, [this] { return failed_.load(); },
            [this](int, Deflated &&done) { write_strip(std::move(done)); });
        std::thread deflating([&] {
            pipeline.run(threads, [&](int) { pipeline.serve([this](int index) { return deflate_strip(index); }); });
        });
        int sunk = vips_sink_disc(image, &ParallelPngWriter::take_rows, this);
        try {
            if (sunk == 0 && strip_ && strip_->count)
                hand_over();
        } catch (...) {  // out of memory; the thread must still be joined
            sunk = -1;
        }
        if (sunk != 0)
            fail();
        end_of_rows();
        deflating.join();
        if (failed_ || !pipeline.complete())
            return false;
        // The closing empty block and the checksum of the whole stream.
        unsigned char tail[kZlibEndBytes];
        write_zlib_end(tail, adler_);
        chunk("IDAT", tail, sizeof tail);
        chunk("IEND", nullptr, 0);
        return !failed_;
    }

    static bool can_write(VipsImage *image)
    {
        return image->Bands >= 1 && image->Bands <= 4
            && (image->BandFmt == VIPS_FORMAT_UCHAR || image->BandFmt == VIPS_FORMAT_USHORT);
    }

    int io_error() const { return io_error_; }  // errno of the write that failed, or 0

private:
    static constexpr int kStripBytes = 4 << 20;
    static constexpr int kNoiseLevel = 2;  // libdeflate's, for strips of noise

    // A strip's buffers and compressor, handed from strip to strip: fresh
    // multi-megabyte buffers for every strip cost more in page faults and
    // clearing than the filtering.
    struct StripWork {
        PageDeflater deflater {kNoiseLevel};
        // Each row after a byte for its filter type, in PNG byte order: the
        // rows are filtered where they lie, with no second buffer to fill.
        ScratchBuffer rows;
        size_t count = 0;
        QByteArray above;  // the row before the strip, for the filter
    };

    struct Deflated {
        std::unique_ptr<StripWork> work;
        const unsigned char *bytes = nullptr;
        size_t size = 0;
        QByteArray fallback;  // zlib's piece, when libdeflate's could not be made
        quint32 adler = 1;
        qint64 length = 0;
        bool ok = false;
    };

    // Called by libvips from C: no exception may leave it.
    static int take_rows(VipsRegion *region, VipsRect *area, void *self)
    {
        auto *writer = static_cast<ParallelPngWriter *>(self);
        try {
            writer->append_rows(region, area);
        } catch (...) {
            writer->fail();
        }
        return writer->failed_ ? -1 : 0;
    }

    void append_rows(VipsRegion *region, VipsRect *area)
    {
        for (int y = area->top; y < area->top + area->height && !failed_; ++y) {
            const auto *row = reinterpret_cast<const char *>(VIPS_REGION_ADDR(region, area->left, y));
            if (!strip_ && !(strip_ = take_spare()))
                return;
            const size_t slot = row_bytes_ + 1;
            char *p = reinterpret_cast<char *>(reserved(strip_->rows, strip_rows_ * slot)) + strip_->count * slot + 1;
            std::memcpy(p, row, row_bytes_);
            ++strip_->count;
            if (sample_bytes_ == 2) {  // PNG samples are big-endian
                for (size_t i = 0; i + 1 < row_bytes_; i += 2)
                    std::swap(p[i], p[i + 1]);
            }
            if (strip_->count == strip_rows_)
                hand_over();
        }
    }

    // A strip to fill: a spare one, a new one while few exist, or else the
    // first one written back. None once the writing failed.
    std::unique_ptr<StripWork> take_spare()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [this] { return failed_ || !spare_.empty() || buffers_ < buffer_limit_; });
        if (failed_)
            return nullptr;
        if (spare_.empty()) {
            ++buffers_;
            return std::make_unique<StripWork>();
        }
        std::unique_ptr<StripWork> work = std::move(spare_.back());
        spare_.pop_back();
        return work;
    }

    // Hands the full strip to the pipeline, with the row above it for the filter.
    void hand_over()
    {
        std::unique_ptr<StripWork> work = std::move(strip_);
        work->above = prior_row_;
        const size_t last = (work->count - 1) * (row_bytes_ + 1) + 1;
        prior_row_ = QByteArray(reinterpret_cast<const char *>(work->rows.data()) + last, int(row_bytes_));
        std::lock_guard<std::mutex> lock(mutex_);
        filled_[handed_++] = std::move(work);
        moved_.notify_all();
    }

    void end_of_rows()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_ended_ = true;
        moved_.notify_all();
    }

    void fail()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        moved_.notify_all();
    }

    // On a pipeline thread: waits for strip index, filters and deflates it.
    Deflated deflate_strip(int index)
    {
        std::unique_ptr<StripWork> work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            moved_.wait(lock, [&] { return failed_ || rows_ended_ || filled_.count(index); });
            const auto found = filled_.find(index);
            if (found == filled_.end())
                return Deflated();
            work = std::move(found->second);
            filled_.erase(found);
        }
        Deflated out;
        try {
            out = deflate_rows(std::move(work), row_bytes_, size_t(bands_) * size_t(sample_bytes_));
        } catch (...) {  // out of memory
            out = Deflated();
        }
        if (!out.ok)
            fail();
        return out;
    }

    static Deflated deflate_rows(std::unique_ptr<StripWork> work, size_t row_bytes, size_t pixel_bytes)
    {
        Deflated out;
        const size_t count = work->count;
        work->count = 0;
        const size_t slot = row_bytes + 1;
        const size_t size = count * slot;
        unsigned char *filtered = work->rows.data();
        const auto *above =
            work->above.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(work->above.constData());
        // From the last row up, so that the row above is still raw.
        for (size_t y = count; y-- > 0;) {
            unsigned char *row = filtered + y * slot + 1;
            filter_row(row - 1, row, y ? row - slot : above, row_bytes, pixel_bytes);
        }
        out.ok = true;
        out.bytes = work->deflater.deflate_piece(filtered, row_bytes, pixel_bytes, count, out.size);
        if (!out.bytes)
            out.ok = zlib_piece(filtered, size, out.fallback);
        out.adler = adler32_of(filtered, size);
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

    // The pipeline's hand-over, in strip order: the piece goes into the file
    // and its buffers back to the rows.
    void write_strip(Deflated &&done)
    {
        if (!done.ok || failed_)
            return;
        adler_ = adler32_joined(adler_, done.adler, quint64(done.length));
        if (done.size)
            chunk("IDAT", done.bytes, done.size);
        else
            chunk("IDAT", done.fallback.constData(), size_t(done.fallback.size()));
        if (io_error_)
            fail();
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(done.work));
        moved_.notify_all();
    }

    void chunk(const char *type, const void *data, size_t size)
    {
        write_png_chunk([this](const unsigned char *bytes, size_t count) { put(bytes, count); }, type, data, size);
    }

    void put(const void *bytes, size_t size)
    {
        if (!io_error_ && size && std::fwrite(bytes, 1, size, file_) != size)
            io_error_ = errno ? errno : EIO;
    }

    std::FILE *file_;
    int width_ = 0;
    int bands_ = 0;
    int sample_bytes_ = 1;
    size_t row_bytes_ = 0;
    size_t strip_rows_ = 0;  // the rows of every strip but the last
    // The rows' side, on libvips' write thread.
    std::unique_ptr<StripWork> strip_;  // the rows not yet handed over
    QByteArray prior_row_;              // the last row handed over
    int handed_ = 0;
    // The file's side, in the pipeline's hand-over.
    quint32 adler_ = 1;
    int io_error_ = 0;
    // Between the two, under mutex_.
    std::mutex mutex_;
    std::condition_variable moved_;
    std::map<int, std::unique_ptr<StripWork>> filled_;  // handed over, not yet taken
    std::vector<std::unique_ptr<StripWork>> spare_;
    int buffers_ = 0;
    int buffer_limit_ = 1;
    bool rows_ended_ = false;
    std::atomic<bool> failed_ {false};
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
