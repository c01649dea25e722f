#include "png_reader.h"

#include "page_blocks.h"
#include "png_fit.h"
#include "png_format.h"
#include "regular_file.h"
#include "vips_setup.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Text chunks and profiles larger than this are refused rather than held.
constexpr size_t kChunkLimit = 64 << 20;

size_t png_row_bytes(const PngHeader &header)
{
    return size_t(header.width) * size_t(header.bands) * (header.deep ? 2 : 1);
}

// One open decoder on one file; closes both when it goes.
class PngDecoder {
public:
    ~PngDecoder()
    {
        if (ctx_)
            spng_ctx_free(ctx_);
        if (file_)
            std::fclose(file_);
    }

    // Opens the file and reads its header. Gives 0 or libspng's error, or -1
    // when the file cannot be opened.
    int open(const QByteArray &native)
    {
        file_ = std::fopen(native.constData(), "rbe");
        if (!file_)
            return -1;
        ctx_ = spng_ctx_new(0);
        if (!ctx_)
            return SPNG_EMEM;
        // Every checksum counts, also those of chunks a viewer could skip.
        int ret = spng_set_crc_action(ctx_, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
        if (!ret)
            ret = spng_set_image_limits(ctx_, VIPS_MAX_COORD, VIPS_MAX_COORD);
        if (!ret)
            ret = spng_set_chunk_limits(ctx_, kChunkLimit, kChunkLimit);
        if (!ret)
            ret = spng_set_png_file(ctx_, file_);
        if (!ret)
            ret = read_header();
        return ret;
    }

    // Starts decoding rows top to bottom, or, for an interlaced file, the
    // whole image into *whole.
    int start(std::vector<unsigned char> *whole)
    {
        if (!header_.interlaced)
            return spng_decode_image(ctx_, nullptr, 0, header_.format, header_.flags | SPNG_DECODE_PROGRESSIVE);
        size_t size = 0;
        int ret = spng_decoded_image_size(ctx_, header_.format, &size);
        if (ret)
            return ret;
        if (size > kMaxInterlacedBytes)
            return SPNG_EMEM;
        try {
            whole->resize(size);
        } catch (const std::bad_alloc &) {
            return SPNG_EMEM;
        }
        ret = spng_decode_image(ctx_, whole->data(), size, header_.format, header_.flags);
        return ret ? ret : finish();
    }

    // The next row into row, row_bytes() long. After the last one the rest
    // of the file is read and checked.
    int next_row(unsigned char *row)
    {
        const int ret = spng_decode_row(ctx_, row, row_bytes());
        if (ret == SPNG_EOI)
            return finish();
        if (ret == 0 && ++rows_ == header_.height)
            return finish();
        return ret;
    }

    size_t row_bytes() const { return png_row_bytes(header_); }

    const PngHeader &header() const { return header_; }

private:
    int read_header()
    {
        spng_ihdr ihdr {};
        int ret = spng_get_ihdr(ctx_, &ihdr);
        if (ret)
            return ret;
        spng_trns trns {};
        ret = spng_get_trns(ctx_, &trns);  // reads every chunk up to the pixels
        if (ret && ret != SPNG_ECHUNKAVAIL)
            return ret;
        const bool alpha = ret == 0;
        const bool deep = ihdr.bit_depth == 16;
        PngHeader &h = header_;
        spng_phys phys {};
        if (spng_get_phys(ctx_, &phys) == 0 && phys.unit_specifier == 1 && phys.ppu_x && phys.ppu_y) {
            h.xres = phys.ppu_x / 1000.0;
            h.yres = phys.ppu_y / 1000.0;
        }
        h.width = int(ihdr.width);
        h.height = int(ihdr.height);
        h.interlaced = ihdr.interlace_method != 0;
        h.depth = ihdr.bit_depth;
        h.colour = ihdr.color_type;
        h.deep = deep;
        h.flags = alpha ? SPNG_DECODE_TRNS : 0;
        switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            h.bands = alpha ? 2 : 1;
            h.format = alpha ? (deep ? SPNG_FMT_GA16 : SPNG_FMT_GA8) : (deep ? SPNG_FMT_PNG : SPNG_FMT_G8);
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            h.bands = alpha ? 4 : 3;
            h.format = alpha ? (deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8) : SPNG_FMT_PNG;
            break;
        case SPNG_COLOR_TYPE_INDEXED:
            h.bands = alpha ? 4 : 3;
            h.deep = false;
            h.format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            h.bands = 2;
            h.format = SPNG_FMT_PNG;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            h.bands = 4;
            h.format = SPNG_FMT_PNG;
            break;
        default:
            return SPNG_ECOLOR_TYPE;
        }
        return 0;
    }

    // Reads the chunks after the pixels up to the end, so that a damaged
    // tail or a missing end is an error too.
    int finish()
    {
        const int ret = spng_decode_chunks(ctx_);
        return ret == SPNG_EOI ? 0 : ret;
    }

    std::FILE *file_ = nullptr;
    spng_ctx *ctx_ = nullptr;
    PngHeader header_;
    int rows_ = 0;
};

// Plain 8- and 16-bit images without a palette or a transparency chunk
// (every page the converter writes) take a faster way: the whole file is
// read at once, its chunks checked, its pixels inflated by libdeflate in one
// call (several times faster than zlib on our pages) and the rows unfiltered
// as they are asked for. The inflated stream must fill the rows exactly and
// end with the pixel data, so trailing data is an error too.
class InflatedPng {
public:
    // Pixels up to this size are inflated at once; larger ones go row by row.
    static constexpr size_t kMaxBytes = size_t(256) << 20;

    static bool suits(const PngHeader &h)
    {
        const bool plain = h.format == SPNG_FMT_PNG || (h.format == SPNG_FMT_G8 && h.depth == 8);
        return plain && !h.interlaced && h.flags == 0 && (h.depth == 8 || h.depth == 16)
            && double(h.height) * (1.0 + double(png_row_bytes(h))) <= double(kMaxBytes);
    }

    // Reads, checks and inflates the file. Gives the reason, or nothing.
    QString open(const QByteArray &native, const PngHeader &header)
    {
        header_ = header;
        row_bytes_ = png_row_bytes(header);
        pixel_bytes_ = size_t(header.bands) * (header.deep ? 2 : 1);
        QString error = read_file(native);
        if (!error.isEmpty())
            return error;
        error = read_chunks();
        if (!error.isEmpty())
            return error;
        const size_t size = size_t(header.height) * (row_bytes_ + 1);
        unsigned char *block = take_page_block(size);
        if (!block)
            return QStringLiteral("out of memory");
        raw_ = Mapped(block, Unmap {size});
        try {
            prior_.assign(row_bytes_, 0);
        } catch (const std::bad_alloc &) {
            return QStringLiteral("out of memory");
        }
        const unsigned char *stream = spans_.front().first;
        if (spans_.size() > 1) {
            try {
                joined_.reserve(idat_bytes_);
            } catch (const std::bad_alloc &) {
                return QStringLiteral("out of memory");
            }
            for (const auto &span : spans_)
                joined_.insert(joined_.end(), span.first, span.first + span.second);
            stream = joined_.data();
        }
        libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
        if (!inflater)
            return QStringLiteral("out of memory");
        size_t used = 0, made = 0;
        const libdeflate_result result
            = libdeflate_zlib_decompress_ex(inflater, stream, idat_bytes_, raw_.get(), size, &used, &made);
        libdeflate_free_decompressor(inflater);
        std::vector<unsigned char>().swap(joined_);
        std::vector<unsigned char>().swap(file_);
        spans_.clear();
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
            return QStringLiteral("more pixel data than the image holds");
        if (result == LIBDEFLATE_SHORT_OUTPUT || (result == LIBDEFLATE_SUCCESS && made < size))
            return QStringLiteral("less pixel data than the image holds");
        if (result != LIBDEFLATE_SUCCESS)
            return QStringLiteral("damaged pixel data");
        if (used != idat_bytes_)
            return QStringLiteral("data after the end of the pixel data");
        return QString();
    }

    // Unfilters the next row in place, into host order; gives the reason
    // when it cannot. Rows already unfiltered stay readable through row().
    QString next_row()
    {
        unsigned char *x = raw_.get() + size_t(y_) * (row_bytes_ + 1) + 1;
        const int filter = x[-1];
        const unsigned char *up = prior_.data();  // the row above as the file has it
        const size_t bpp = pixel_bytes_, n = row_bytes_;
        switch (filter) {
        case 0:
            break;
        case 1:
            for (size_t i = bpp; i < n; ++i)
                x[i] = (unsigned char)(x[i] + x[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i)
                x[i] = (unsigned char)(x[i] + up[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i)
                x[i] = (unsigned char)(x[i] + (((i >= bpp ? x[i - bpp] : 0) + up[i]) >> 1));
            break;
        case 4:
            for (size_t i = 0; i < n; ++i) {
                const int a = i >= bpp ? x[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                x[i] = (unsigned char)(x[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
            }
            break;
        default:
            return QStringLiteral("unknown row filter");
        }
        std::memcpy(prior_.data(), x, n);
        if (header_.deep)  // PNG samples are big-endian
            for (size_t i = 0; i + 1 < n; i += 2)
                std::swap(x[i], x[i + 1]);
        ++y_;
        return QString();
    }

    const unsigned char *row(int y) const { return raw_.get() + size_t(y) * (row_bytes_ + 1) + 1; }

private:
    // The whole file in one block of its exact size.
    QString read_file(const QByteArray &native)
    {
        std::FILE *file = std::fopen(native.constData(), "rbe");
        if (!file)
            return QStringLiteral("cannot open file");
        struct stat info;
        QString error;
        if (::fstat(fileno(file), &info) != 0 || info.st_size < 0) {
            error = QStringLiteral("cannot read file");
        } else {
            try {
                file_.resize(size_t(info.st_size));
                if (std::fread(file_.data(), 1, file_.size(), file) != file_.size())
                    error = QStringLiteral("file cut short");
            } catch (const std::bad_alloc &) {
                error = QStringLiteral("out of memory");
            }
        }
        std::fclose(file);
        return error;
    }

    // Every chunk's checksum, the header as read before, one run of pixel
    // chunks, and the end chunk last.
    QString read_chunks()
    {
        const unsigned char *at = file_.data(), *end = file_.data() + file_.size();
        if (!is_png_signature(at, file_.size()))
            return QStringLiteral("not a PNG file");
        at += kPngSignatureBytes;
        bool seen_idat = false, idat_done = false;
        while (true) {
            if (size_t(end - at) < kPngChunkFrameBytes)
                return QStringLiteral("file cut short");
            const quint32 length = png_get32(at);
            const unsigned char *type = at + 4;
            if (length > kPngMaxChunkLength || size_t(end - at) - kPngChunkFrameBytes < length)
                return QStringLiteral("file cut short");
            const unsigned char *data = at + kPngChunkHeadBytes;
            if (png_chunk_crc(type, data, length) != png_get32(data + length))
                return QStringLiteral("invalid chunk checksum");
            at = data + length + kPngChunkTailBytes;
            const bool idat = png_chunk_is(type, "IDAT");
            if (idat) {
                if (idat_done)
                    return QStringLiteral("pixel data after other chunks");
                seen_idat = true;
                spans_.push_back({data, length});
                idat_bytes_ += length;
            } else if (seen_idat) {
                idat_done = true;
            }
            if (png_chunk_is(type, "IEND"))
                return seen_idat ? QString() : QStringLiteral("no pixel data");
            if (png_chunk_is(type, "IHDR")
                && (length != kPngIhdrBytes || int(png_get32(data)) != header_.width
                    || int(png_get32(data + 4)) != header_.height
                    || data[8] != header_.depth || data[9] != header_.colour))
                return QStringLiteral("the file changed while it was read");
            // An unknown chunk that a reader may not skip.
            const bool known = idat || png_chunk_is(type, "IHDR") || png_chunk_is(type, "PLTE");
            if (!known && !(type[0] & 0x20))
                return QStringLiteral("unknown critical chunk");
        }
    }

    PngHeader header_;
    size_t row_bytes_ = 0;
    size_t pixel_bytes_ = 0;
    std::vector<unsigned char> file_;
    std::vector<std::pair<const unsigned char *, size_t>> spans_;  // the pixel chunks' data in file_
    std::vector<unsigned char> joined_;  // those of several chunks, joined
    size_t idat_bytes_ = 0;
    struct Unmap {
        size_t size;
        void operator()(unsigned char *p) const { give_page_block(p, size); }
    };
    using Mapped = std::unique_ptr<unsigned char, Unmap>;
    Mapped raw_ {nullptr, Unmap {0}};
    std::vector<unsigned char> prior_;
    int y_ = 0;
};

QString decoder_error(int ret)
{
    if (ret < 0)
        return QStringLiteral("cannot open file");
    return QString::fromUtf8(spng_strerror(ret));
}

// One page image's file, opened at its first rows and closed after its last.
// Rows are decoded in order. A plain page keeps all its inflated rows until
// the image goes; otherwise the latest rows stay in a small ring. Either way
// threads asking for neighbouring strips in any order are served.
struct PngSource {
    QByteArray native;
    PngHeader header;
    std::shared_ptr<PngFailures> failures;
    std::mutex mutex;
    std::unique_ptr<PngDecoder> decoder;
    std::unique_ptr<InflatedPng> inflated;
    std::vector<unsigned char> whole;  // an interlaced image, decoded at once
    std::vector<unsigned char> ring;   // the latest rows decoded, row y at y % ring_rows
    int ring_rows = 0;
    size_t row_bytes = 0;
    int next = 0;                      // first row not yet decoded
    bool done = false;
    bool counted = false;
    QString error;

    // Called by libvips from C: no exception may leave it.
    static int generate(VipsRegion *out, void *, void *a, void *, gboolean *)
    {
        try {
            return static_cast<PngSource *>(a)->fill(out);
        } catch (...) {
            vips_error("png", "out of memory");
            return -1;
        }
    }

    int fill(VipsRegion *out)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const VipsRect &r = out->valid;
        if (error.isEmpty() && !decoder && !inflated && !done)
            open();
        if (error.isEmpty() && inflated) {
            decode_to(r.top + r.height);
        } else if (error.isEmpty() && whole.empty()) {
            if (r.height > ring_rows / 2)
                grow(2 * r.height);
            if (r.top < next - ring_rows)
                error = QStringLiteral("rows asked for out of order");
            else if (r.top + r.height > next)
                decode_to(r.top + r.height);
        }
        if (!error.isEmpty()) {
            if (failures && !counted)
                ++failures->count;
            counted = true;
            vips_error("png", "%s: %s", native.constData(), error.toUtf8().constData());
            return -1;
        }
        const size_t pixel = size_t(header.bands) * (header.deep ? 2 : 1);
        for (int y = r.top; y < r.top + r.height; ++y) {
            const unsigned char *row = inflated        ? inflated->row(y)
                                       : whole.empty() ? ring.data() + size_t(y % ring_rows) * row_bytes
                                                       : whole.data() + size_t(y) * row_bytes;
            std::memcpy(VIPS_REGION_ADDR(out, r.left, y), row + size_t(r.left) * pixel, size_t(r.width) * pixel);
        }
        return 0;
    }

    void open()
    {
        row_bytes = png_row_bytes(header);
        if (InflatedPng::suits(header)) {
            inflated = std::make_unique<InflatedPng>();
            error = inflated->open(native, header);
            if (!error.isEmpty())
                release();
            return;
        }
        // About 2 MB of rows, enough for the strips of every thread, and never
        // more rows than the image has: a ring is then no larger than the data
        // can fill.
        grow(int(std::clamp<size_t>((2u << 20) / std::max<size_t>(row_bytes, 1), 64, 4096)));
        decoder = std::make_unique<PngDecoder>();
        int ret = decoder->open(native);
        const PngHeader &now = decoder->header();
        if (!ret && (now.width != header.width || now.height != header.height || now.bands != header.bands
                     || now.deep != header.deep))
            error = QStringLiteral("the file changed while it was read");
        else if (!ret && !(ret = decoder->start(&whole)) && header.interlaced)
            release();
        if (ret)
            error = decoder_error(ret);
        if (!error.isEmpty())
            release();
    }

    // Makes room for at least rows rows, keeping the ones decoded.
    void grow(int rows)
    {
        rows = std::min(rows, header.height);
        if (!whole.empty() || rows <= ring_rows)
            return;
        std::vector<unsigned char> bigger(size_t(rows) * row_bytes);
        for (int y = std::max(0, next - ring_rows); y < next; ++y)
            std::memcpy(bigger.data() + size_t(y % rows) * row_bytes, ring.data() + size_t(y % ring_rows) * row_bytes,
                        row_bytes);
        ring.swap(bigger);
        ring_rows = rows;
    }

    // Decodes the rows up to end into the ring.
    void decode_to(int end)
    {
        for (; next < end; ++next) {
            if (inflated) {
                error = inflated->next_row();
            } else {
                unsigned char *row = ring.data() + size_t(next % ring_rows) * row_bytes;
                const int ret = decoder ? decoder->next_row(row) : SPNG_EOI;
                if (ret)
                    error = decoder_error(ret);
            }
            if (!error.isEmpty()) {
                release();
                return;
            }
            if (next + 1 == header.height) {  // the file is read; inflated rows stay for the readers
                decoder.reset();
                done = true;
            }
        }
    }

    // Decodes what no reader asked for, up to the file's end.
    bool complete()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (error.isEmpty() && !decoder && !inflated && !done)
            open();
        if (error.isEmpty() && whole.empty())
            decode_to(header.height);
        return error.isEmpty();
    }

    // The file is closed as soon as nothing more is read from it.
    void release()
    {
        decoder.reset();
        inflated.reset();
        done = true;
    }
};

}  // namespace

Result<PngHeader> read_png_header(const QByteArray &native)
{
    const RegularFile file(native);
    const PngFit fit = file.is_open() ? png_fit(file.fd()) : PngFit::unknown;
    if (fit == PngFit::beyond_data)
        return Failure(QStringLiteral("the header promises more pixels than the file holds"));
    if (fit == PngFit::interlaced_too_large)
        return Failure(QStringLiteral("interlaced and too large to decode"));
    PngDecoder decoder;
    if (const int ret = decoder.open(native))
        return Failure(decoder_error(ret));
    return decoder.header();
}

vips::VImage png_image(const QByteArray &native, const PngHeader &header, std::shared_ptr<PngFailures> failures)
{
    auto *source = new PngSource;
    source->native = native;
    source->header = header;
    source->failures = std::move(failures);
    VipsImage *out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), "lumarel-png", source,
                           [](gpointer data) { delete static_cast<PngSource *>(data); });
    VipsInterpretation interpretation;
    if (header.bands < 3)
        interpretation = header.deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
    else
        interpretation = header.deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    vips_image_init_fields(out, header.width, header.height, header.bands,
                           header.deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, interpretation,
                           header.xres > 0 ? header.xres : kNoResolution, header.yres > 0 ? header.yres : kNoResolution);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, nullptr)
        || vips_image_generate(out, nullptr, &PngSource::generate, nullptr, source, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    // Marked as libvips marks its own sequential loads, so that the
    // operations after it (a shrink) keep the rows they need twice.
    vips_image_set_int(out, VIPS_META_SEQUENTIAL, 1);
    return vips::VImage(out);
}

bool png_image_complete(const vips::VImage &image)
{
    auto *source = static_cast<PngSource *>(g_object_get_data(G_OBJECT(image.get_image()), "lumarel-png"));
    return source && source->complete();
}

vips::VImage open_png(const QByteArray &native)
{
    const Result<PngHeader> header = read_png_header(native);
    if (!header) {
        vips_error("png", "%s: %s", native.constData(), header.failure.reason().toUtf8().constData());
        throw vips::VError();
    }
    return png_image(native, header.value);
}

bool png_decodes(const QByteArray &native)
{
    const Result<PngHeader> header = read_png_header(native);
    if (!header)
        return false;
    PngSource source;
    source.native = native;
    source.header = header.value;
    return source.complete();
}
