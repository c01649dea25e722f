/*
 * Decodes one PNG through libspng, row by row, or whole when the image is interlaced. open() binds
 * the file to a context and fills header_, whose format and flags start() hands back to libspng;
 * next_row() follows start() for files that are not interlaced. Both paths end in finish(), so
 * damage after the pixels surfaces as the failure of the last step. Inside the class libspng's int
 * codes are passed along, zero for success, and become a Failure at its edge. read_png_header()
 * weighs the file with png_fit() before it opens a decoder.
 */
#include "png_decoder.h"

#include "png_fit.h"
#include "regular_file.h"

#include <QString>
#include <new>
#include <spng.h>
#include <vips/vips8>

namespace {

// Text chunks and profiles larger than this are refused rather than held.
constexpr size_t kChunkLimit = 64 << 20;

Failure spng_failure(int ret)
{
    return ret ? Failure(QString::fromUtf8(spng_strerror(ret))) : Failure();
}

}  // namespace

size_t png_row_bytes(const PngHeader &header)
{
    // A deep RGBA row of 100 pixels takes 100 * 4 * 2 = 800 bytes. The casts come first so that
    // the product is not formed in int.
    return size_t(header.width) * size_t(header.bands) * (header.deep ? 2 : 1);
}

PngDecoder::~PngDecoder()
{
    // The context reads through file_, so it goes first. Either may still be null when open()
    // failed early or was not called.
    if (ctx_)
        spng_ctx_free(ctx_);
    if (file_)
        std::fclose(file_);
}

Failure PngDecoder::open(const QByteArray &native)
{
    file_ = std::fopen(native.constData(), "rbe");
    if (!file_)
        return Failure(QStringLiteral("cannot open file"));
    ctx_ = spng_ctx_new(0);
    if (!ctx_)
        return spng_failure(SPNG_EMEM);
    // Every checksum counts, also those of chunks a viewer could skip.
    int ret = spng_set_crc_action(ctx_, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // Each step runs only while ret is zero, so the first error is the one reported. The limits
    // have to be in place before read_header() makes libspng read chunks.
    if (!ret)
        ret = spng_set_image_limits(ctx_, VIPS_MAX_COORD, VIPS_MAX_COORD);
    if (!ret)
        ret = spng_set_chunk_limits(ctx_, kChunkLimit, kChunkLimit);
    if (!ret)
        ret = spng_set_png_file(ctx_, file_);
    if (!ret)
        ret = read_header();
    return spng_failure(ret);
}

Failure PngDecoder::start(std::vector<unsigned char> *whole)
{
    if (!header_.interlaced)
        return spng_failure(
            spng_decode_image(ctx_, nullptr, 0, header_.format, header_.flags | SPNG_DECODE_PROGRESSIVE));
    size_t size = 0;
    int ret = spng_decoded_image_size(ctx_, header_.format, &size);
    if (ret)
        return spng_failure(ret);
    // Checked before the resize, so an oversized image fails without taking the memory.
    if (size > kMaxInterlacedBytes)
        return spng_failure(SPNG_EMEM);
    try {
        whole->resize(size);
    } catch (const std::bad_alloc &) {
        return spng_failure(SPNG_EMEM);
    }
    ret = spng_decode_image(ctx_, whole->data(), size, header_.format, header_.flags);
    return spng_failure(ret ? ret : finish());
}

Failure PngDecoder::next_row(unsigned char *row)
{
    const int ret = spng_decode_row(ctx_, row, row_bytes());
    // SPNG_EOI comes with the last row and is no error here; the row count covers an end that is
    // reported as plain 0.
    if (ret == SPNG_EOI || (ret == 0 && ++rows_ == header_.height))
        return spng_failure(finish());
    return spng_failure(ret);
}

int PngDecoder::read_header()
{
    spng_ihdr ihdr {};
    int ret = spng_get_ihdr(ctx_, &ihdr);
    if (ret)
        return ret;
    spng_trns trns {};
    ret = spng_get_trns(ctx_, &trns);  // reads every chunk up to the pixels
    // SPNG_ECHUNKAVAIL only says that the file has no tRNS chunk; other codes are real errors.
    if (ret && ret != SPNG_ECHUNKAVAIL)
        return ret;
    const bool alpha = ret == 0;
    const bool deep = ihdr.bit_depth == 16;
    PngHeader &h = header_;
    spng_phys phys {};
    if (spng_get_phys(ctx_, &phys) == 0 && phys.unit_specifier == 1 && phys.ppu_x && phys.ppu_y) {
        // pHYs counts pixels per metre, so 11811 becomes 11.811. Another unit, or a zero on one
        // axis, leaves both values at 0.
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
        // SPNG_FMT_PNG keeps the file's own channels and depth, while G8 widens grey of 1, 2 or 4
        // bits to a byte.
        h.format = alpha ? (deep ? SPNG_FMT_GA16 : SPNG_FMT_GA8) : (deep ? SPNG_FMT_PNG : SPNG_FMT_G8);
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        h.bands = alpha ? 4 : 3;
        h.format = alpha ? (deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8) : SPNG_FMT_PNG;
        break;
    case SPNG_COLOR_TYPE_INDEXED:
        h.bands = alpha ? 4 : 3;
        // Palette entries have 8 bits a channel whatever the depth of the index.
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

// Reads the chunks after the pixels up to the end, so that a damaged tail or
// a missing end is an error too.
int PngDecoder::finish()
{
    const int ret = spng_decode_chunks(ctx_);
    return ret == SPNG_EOI ? 0 : ret;
}

Result<PngHeader> read_png_header(const QByteArray &native)
{
    const RegularFile file(native);
    // A file that cannot be opened here counts as unknown and goes on to the decoder, which words
    // the failure.
    const PngFit fit = file.is_open() ? png_fit(file.fd()) : PngFit::unknown;
    if (fit == PngFit::beyond_data)
        return Failure(QStringLiteral("the header promises more pixels than the file holds"));
    if (fit == PngFit::interlaced_too_large)
        return Failure(QStringLiteral("interlaced and too large to decode"));
    PngDecoder decoder;
    if (Failure failed = decoder.open(native))
        return failed;
    return decoder.header();
}
