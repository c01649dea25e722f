#include "png_reader.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <spng.h>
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
        h.width = int(ihdr.width);
        h.height = int(ihdr.height);
        h.interlaced = ihdr.interlace_method != 0;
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

QString decoder_error(int ret)
{
    if (ret < 0)
        return QStringLiteral("cannot open file");
    return QString::fromUtf8(spng_strerror(ret));
}

// One page image's file, opened at its first rows and closed after its last.
// Rows are decoded in order; the latest ones stay in a small ring, so that
// threads asking for neighbouring strips in any order are served.
struct PngSource {
    QByteArray native;
    PngHeader header;
    std::shared_ptr<PngFailures> failures;
    std::mutex mutex;
    std::unique_ptr<PngDecoder> decoder;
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
        if (error.isEmpty() && !decoder && !done)
            open();
        if (error.isEmpty() && whole.empty()) {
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
            const unsigned char *row = whole.empty() ? ring.data() + size_t(y % ring_rows) * row_bytes
                                                     : whole.data() + size_t(y) * row_bytes;
            std::memcpy(VIPS_REGION_ADDR(out, r.left, y), row + size_t(r.left) * pixel, size_t(r.width) * pixel);
        }
        return 0;
    }

    void open()
    {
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
        row_bytes = png_row_bytes(header);
        // About 2 MB of rows, enough for the strips of every thread.
        grow(int(std::clamp<size_t>((2u << 20) / std::max<size_t>(row_bytes, 1), 64, 4096)));
        if (!error.isEmpty())
            release();
    }

    // Makes room for at least rows rows, keeping the ones decoded.
    void grow(int rows)
    {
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
            const int ret = decoder ? decoder->next_row(ring.data() + size_t(next % ring_rows) * row_bytes) : SPNG_EOI;
            if (ret) {
                error = decoder_error(ret);
                release();
                return;
            }
            if (next + 1 == header.height)
                release();
        }
    }

    // Decodes what no reader asked for, up to the file's end.
    bool complete()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (error.isEmpty() && !decoder && !done)
            open();
        if (error.isEmpty() && whole.empty())
            decode_to(header.height);
        return error.isEmpty();
    }

    // The file is closed as soon as nothing more is read from it.
    void release()
    {
        decoder.reset();
        done = true;
    }
};

}  // namespace

bool read_png_header(const QByteArray &native, PngHeader *header, QString *error)
{
    PngDecoder decoder;
    const int ret = decoder.open(native);
    if (ret) {
        if (error)
            *error = decoder_error(ret);
        return false;
    }
    *header = decoder.header();
    return true;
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
                           1.0, 1.0);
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
    PngHeader header;
    QString error;
    if (!read_png_header(native, &header, &error)) {
        vips_error("png", "%s: %s", native.constData(), error.toUtf8().constData());
        throw vips::VError();
    }
    return png_image(native, header);
}

bool png_decodes(const QByteArray &native)
{
    PngDecoder decoder;
    if (decoder.open(native))
        return false;
    std::vector<unsigned char> whole;
    if (decoder.start(&whole))
        return false;
    if (decoder.header().interlaced)
        return true;
    std::vector<unsigned char> row(decoder.row_bytes());
    for (int y = 0; y < decoder.header().height; ++y)
        if (decoder.next_row(row.data()))
            return false;
    return true;
}
