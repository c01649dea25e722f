/*
 * Reads a plain PNG whole and hands out its rows in host byte order. open() loads the file, has
 * read_chunks() check it and note where the IDAT data lies, and inflates that data into raw_,
 * where each row keeps its filter byte in front. next_row() then unfilters one row a call, top to
 * bottom, with prior_ carrying the row above. It needs an open() that succeeded and may be called
 * at most once for each row of the image.
 */
#include "png_inflated.h"

#include "page_blocks.h"
#include "png_format.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <spng.h>
#include <sys/stat.h>

namespace {

Failure out_of_memory()
{
    return Failure(QStringLiteral("out of memory"));
}

}  // namespace

void InflatedPng::Unmap::operator()(unsigned char *p) const
{
    // The size travels in the deleter because a block is given back with its length.
    give_page_block(p, size);
}

bool InflatedPng::suits(const PngHeader &h)
{
    // G8 at depth 8 is the file's own layout; at lower depths it would mean widening, which
    // next_row() does not do. Palette images carry other formats and drop out here.
    const bool plain = h.format == SPNG_FMT_PNG || (h.format == SPNG_FMT_G8 && h.depth == 8);
    // The size is worked out in double, so a huge header cannot overflow before the comparison.
    return plain && !h.interlaced && h.flags == 0 && (h.depth == 8 || h.depth == 16)
        && double(h.height) * (1.0 + double(png_row_bytes(h))) <= double(kMaxBytes);
}

Failure InflatedPng::open(const QByteArray &native, const PngHeader &header)
{
    header_ = header;
    row_bytes_ = png_row_bytes(header);
    pixel_bytes_ = size_t(header.bands) * (header.deep ? 2 : 1);
    if (Failure failed = read_file(native))
        return failed;
    if (Failure failed = read_chunks())
        return failed;
    // Each row has its filter byte: 100 rows of 300 bytes need 100 * 301 = 30100.
    const size_t size = size_t(header.height) * (row_bytes_ + 1);
    unsigned char *block = take_page_block(size);
    if (!block)
        return out_of_memory();
    // Owned from here on, so the failure returns below give the block back.
    raw_ = Mapped(block, Unmap {size});
    try {
        // PNG's filters take the row above the first one as zeros.
        prior_.assign(row_bytes_, 0);
    } catch (const std::bad_alloc &) {
        return out_of_memory();
    }
    // read_chunks() succeeds only after an IDAT chunk, so there is a first span. A single span is
    // inflated straight from file_; several are joined, because libdeflate wants the stream in one
    // piece.
    const unsigned char *stream = spans_.front().first;
    if (spans_.size() > 1) {
        try {
            joined_.reserve(idat_bytes_);
        } catch (const std::bad_alloc &) {
            return out_of_memory();
        }
        for (const auto &span : spans_)
            joined_.insert(joined_.end(), span.first, span.first + span.second);
        stream = joined_.data();
    }
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return out_of_memory();
    size_t used = 0, made = 0;
    const libdeflate_result result
        = libdeflate_zlib_decompress_ex(inflater, stream, idat_bytes_, raw_.get(), size, &used, &made);
    libdeflate_free_decompressor(inflater);
    // Swapping with an empty vector lets the memory go now, where clear() would keep the capacity.
    // spans_ points into file_, so it has to be emptied too.
    std::vector<unsigned char>().swap(joined_);
    std::vector<unsigned char>().swap(file_);
    spans_.clear();
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return Failure(QStringLiteral("more pixel data than the image holds"));
    // Because made is asked for, libdeflate reports a stream that ends early as a success, so the
    // count has to be compared here.
    if (result == LIBDEFLATE_SHORT_OUTPUT || (result == LIBDEFLATE_SUCCESS && made < size))
        return Failure(QStringLiteral("less pixel data than the image holds"));
    if (result != LIBDEFLATE_SUCCESS)
        return Failure(QStringLiteral("damaged pixel data"));
    if (used != idat_bytes_)
        return Failure(QStringLiteral("data after the end of the pixel data"));
    return Failure();
}

Failure InflatedPng::next_row()
{
    // Skips the filter byte, which then sits at x[-1]: with rows of 300 bytes, row 2 starts at 2 *
    // 301 + 1 = 603.
    unsigned char *x = raw_.get() + size_t(y_) * (row_bytes_ + 1) + 1;
    const int filter = x[-1];
    const unsigned char *up = prior_.data();  // the row above as the file has it
    const size_t bpp = pixel_bytes_, n = row_bytes_;
    switch (filter) {
    case 0:
        break;
    case 1:
        // The first pixel has no left neighbour and stands as it is. Going left to right, x[i -
        // bpp] is already unfiltered when it is added.
        for (size_t i = bpp; i < n; ++i)
            x[i] = (unsigned char)(x[i] + x[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            x[i] = (unsigned char)(x[i] + up[i]);
        break;
    case 3:
        // The sum is formed in int and does not wrap before it is halved: 200 on the left and 100
        // above add 150.
        for (size_t i = 0; i < n; ++i)
            x[i] = (unsigned char)(x[i] + (((i >= bpp ? x[i - bpp] : 0) + up[i]) >> 1));
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? x[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            // Paeth: of left (a), above (b) and above left (c), the one nearest to a + b - c is
            // added, ties going to a, then b. For a = 50, b = 60, c = 55 the estimate is 55, the
            // distances are 5, 5 and 0, and c wins.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            x[i] = (unsigned char)(x[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        break;
    default:
        return Failure(QStringLiteral("unknown row filter"));
    }
    // Saved before the swap below, because the next row's filter works on bytes in the file's
    // order.
    std::memcpy(prior_.data(), x, n);
    if (header_.deep)  // PNG samples are big-endian
        for (size_t i = 0; i + 1 < n; i += 2)
            std::swap(x[i], x[i + 1]);
    ++y_;
    return Failure();
}

// The whole file in one block of its exact size.
Failure InflatedPng::read_file(const QByteArray &native)
{
    std::FILE *file = std::fopen(native.constData(), "rbe");
    if (!file)
        return Failure(QStringLiteral("cannot open file"));
    struct stat info;
    Failure failed;
    // Failures from here on are kept in failed rather than returned, so that the file gets closed.
    if (::fstat(fileno(file), &info) != 0 || info.st_size < 0) {
        failed = Failure(QStringLiteral("cannot read file"));
    } else {
        try {
            file_.resize(size_t(info.st_size));
            if (std::fread(file_.data(), 1, file_.size(), file) != file_.size())
                failed = Failure(QStringLiteral("file cut short"));
        } catch (const std::bad_alloc &) {
            failed = out_of_memory();
        }
    }
    std::fclose(file);
    return failed;
}

// Every chunk's checksum, the header as read before, one run of pixel
// chunks, and the end chunk last.
Failure InflatedPng::read_chunks()
{
    const unsigned char *at = file_.data(), *end = file_.data() + file_.size();
    if (!is_png_signature(at, file_.size()))
        return Failure(QStringLiteral("not a PNG file"));
    at += kPngSignatureBytes;
    bool seen_idat = false, idat_done = false;
    while (true) {
        if (size_t(end - at) < kPngChunkFrameBytes)
            return Failure(QStringLiteral("file cut short"));
        const quint32 length = png_get32(at);
        const unsigned char *type = at + 4;
        // The frame is known to fit from the check above, so taking it off first cannot wrap, and
        // data and checksum both lie inside the file.
        if (length > kPngMaxChunkLength || size_t(end - at) - kPngChunkFrameBytes < length)
            return Failure(QStringLiteral("file cut short"));
        const unsigned char *data = at + kPngChunkHeadBytes;
        if (png_chunk_crc(type, data, length) != png_get32(data + length))
            return Failure(QStringLiteral("invalid chunk checksum"));
        at = data + length + kPngChunkTailBytes;
        const bool idat = png_chunk_is(type, "IDAT");
        if (idat) {
            if (idat_done)
                return Failure(QStringLiteral("pixel data after other chunks"));
            seen_idat = true;
            spans_.push_back({data, length});
            idat_bytes_ += length;
        } else if (seen_idat) {
            // The first other chunk after pixel data ends the run; a later IDAT is then refused.
            idat_done = true;
        }
        if (png_chunk_is(type, "IEND"))
            return seen_idat ? Failure() : Failure(QStringLiteral("no pixel data"));
        // header_ comes from an earlier reading of the file, and the buffer sizes in open() follow
        // from it, so this copy must agree.
        if (png_chunk_is(type, "IHDR")
            && (length != kPngIhdrBytes || int(png_get32(data)) != header_.width
                || int(png_get32(data + 4)) != header_.height || data[8] != header_.depth
                || data[9] != header_.colour))
            return Failure(QStringLiteral("the file changed while it was read"));
        // An unknown chunk that a reader may not skip.
        const bool known = idat || png_chunk_is(type, "IHDR") || png_chunk_is(type, "PLTE");
        // Bit 0x20 makes the first letter lower case, which marks a chunk as one that readers may
        // skip: tEXt passes, an unfamiliar type with a capital fails.
        if (!known && !(type[0] & 0x20))
            return Failure(QStringLiteral("unknown critical chunk"));
    }
}
