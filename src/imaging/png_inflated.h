#pragma once
// Our own reader of plain 8- and 16-bit PNGs without a palette or a
// transparency chunk (every page the converter writes): the whole file is
// read at once, its chunks checked, its pixels inflated by libdeflate in one
// call (several times faster than zlib on our pages) and the rows unfiltered
// as they are asked for. The inflated stream must fill the rows exactly and
// end with the pixel data, so trailing data is an error too.
#include "failure.h"
#include "png_decoder.h"

#include <QByteArray>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class InflatedPng {
public:
    // Pixels up to this size are inflated at once; larger ones go row by row.
    static constexpr size_t kMaxBytes = size_t(256) << 20;

    // Whether a file with this header is read this way.
    static bool suits(const PngHeader &h);

    // Reads, checks and inflates the file whose header was read as header.
    Failure open(const QByteArray &native, const PngHeader &header);

    // Unfilters the next row in place, into host order. Rows already
    // unfiltered stay readable through row().
    Failure next_row();

    const unsigned char *row(int y) const { return raw_.get() + size_t(y) * (row_bytes_ + 1) + 1; }

private:
    Failure read_file(const QByteArray &native);
    Failure read_chunks();

    PngHeader header_;
    size_t row_bytes_ = 0;
    size_t pixel_bytes_ = 0;
    std::vector<unsigned char> file_;
    std::vector<std::pair<const unsigned char *, size_t>> spans_;  // the pixel chunks' data in file_
    std::vector<unsigned char> joined_;  // those of several chunks, joined
    size_t idat_bytes_ = 0;
    struct Unmap {
        size_t size;
        void operator()(unsigned char *p) const;
    };
    using Mapped = std::unique_ptr<unsigned char, Unmap>;
    Mapped raw_ {nullptr, Unmap {0}};
    std::vector<unsigned char> prior_;
    int y_ = 0;
};
