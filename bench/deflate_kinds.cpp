// What our own deflate gains on each kind of page: the filtered rows of
// page PNGs (their IDAT inflated again) deflated as a conversion does and by
// the libraries alone, bytes and best-of-three time per folder.
//   lumarel-deflate-kinds DIR...   (folders of page PNGs, e.g. a conversion's)
#include "block_writer.h"
#include "deflate_piece.h"
#include "match_deflater.h"
#include "page_deflater.h"
#include "scratch_buffer.h"
#include "zlib_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <isa-l/igzip_lib.h>
#include <iterator>
#include <libdeflate.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// One PNG's inflated image data with the layout that the row-aware deflaters are given. After
// read_page returns true, rows.size() equals (row_bytes + 1) * height.
struct Page {
    Bytes rows;  // filtered: a filter byte before each row
    // Without the filter byte: rows start row_bytes + 1 bytes apart.
    size_t row_bytes = 0;
    size_t pixel_bytes = 0;
    size_t height = 0;
};

// PNG stores its numbers high byte first. Each of the upper bytes is widened before its shift, so
// a first byte of 0x80 or more does not land in the sign bit of an int. Example: 00 00 03 20 gives
// 3 * 256 + 32 = 800.
uint32_t be32(const unsigned char *at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool read_page(const std::string &path, Page &page)
{
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length, type, 13 data bytes and
    // CRC. The fixed offsets below, up to file[25], rely on this check.
    if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return false;
    const size_t width = be32(file.data() + 16);
    page.height = be32(file.data() + 20);
    const unsigned depth = file[24];
    // Indexed by PNG colour type: grey 1, RGB 3, grey with alpha 2, RGBA 4. A 0 marks a type that
    // is refused, the palette (3) among them.
    static const unsigned channels[] = {1, 0, 3, 0, 2, 0, 4};
    if (file[25] > 6 || !channels[file[25]] || (depth != 8 && depth != 16))
        return false;
    // Depths below 8 are already refused, so this divides evenly: 8-bit RGB gives 3 * 8 / 8 = 3,
    // 16-bit RGBA gives 8.
    page.pixel_bytes = channels[file[25]] * depth / 8;
    page.row_bytes = width * page.pixel_bytes;
    Bytes idat;
    // The IDAT chunks are pieces of one zlib stream, so their data is joined before inflating. A
    // chunk's length counts its data alone; the 12 covers the length, type and CRC fields around
    // it.
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = be32(file.data() + at);
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
            idat.insert(idat.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    page.rows.resize((page.row_bytes + 1) * page.height);
    uLongf size = uLongf(page.rows.size());
    // The inflated size must match the header's layout exactly; a page with fewer or more bytes is
    // left out of the benchmark.
    return uncompress(page.rows.data(), &size, idat.data(), uLong(idat.size())) == Z_OK && size == page.rows.size();
}

// One way of deflating a page: gives its stream's size.
using Method = std::function<size_t(const Page &)>;

// Compressors and buffers that the timed methods reuse from page to page. The lambdas from all()
// hold this object's address, so it must outlive their list and stay where it is.
struct Methods {
    PageDeflater pages{5};
    PieceDeflater pieces{5};
    MatchDeflater matches;
    ScratchBuffer out{false};
    libdeflate_compressor *libdeflate = libdeflate_alloc_compressor(5);
    Bytes buffer;
    // Work memory that igzip needs from its caller at level 1.
    Bytes level_buffer = Bytes(ISAL_DEF_LVL1_DEFAULT);

    ~Methods() { libdeflate_free_compressor(libdeflate); }

    std::vector<std::pair<const char *, Method>> all()
    {
        return {
            {"ours (as a conversion)",
             [this](const Page &p) {
                 size_t size = 0;
                 pages.deflate(p.rows.data(), p.row_bytes, p.pixel_bytes, p.height, size);
                 return size;
             }},
            {"run blocks + libdeflate 5",
             [this](const Page &p) {
                 return run_deflate(pieces, p.rows.data(), p.row_bytes, p.pixel_bytes, p.height, out);
             }},
            {"our matcher, no run blocks",
             [this](const Page &p) {
                 buffer.resize(MatchDeflater::bound(p.rows.size()) + 16);
                 return matches.deflate(p.rows.data(), p.rows.size(), buffer.data()) + 8;
             }},
            {"libdeflate 5 alone",
             [this](const Page &p) {
                 // Sized for the worst case, so libdeflate does not run out of room and return 0.
                 buffer.resize(libdeflate_zlib_compress_bound(libdeflate, p.rows.size()));
                 return libdeflate_zlib_compress(libdeflate, p.rows.data(), p.rows.size(), buffer.data(), buffer.size());
             }},
            {"igzip 1 alone",
             [this](const Page &p) {
                 buffer.resize(p.rows.size() + p.rows.size() / 16 + 1024);
                 isal_zstream stream;
                 isal_deflate_stateless_init(&stream);
                 stream.level = 1;
                 stream.level_buf = level_buffer.data();
                 stream.level_buf_size = uint32_t(level_buffer.size());
                 // Adds the zlib header and checksum, so the size compares with libdeflate's zlib
                 // stream.
                 stream.gzip_flag = IGZIP_ZLIB;
                 stream.end_of_stream = 1;
                 stream.next_in = const_cast<unsigned char *>(p.rows.data());
                 stream.avail_in = uint32_t(p.rows.size());
                 stream.next_out = buffer.data();
                 stream.avail_out = uint32_t(buffer.size());
                 return isal_deflate_stateless(&stream) == COMP_OK ? size_t(stream.total_out) : size_t(0);
             }},
        };
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumarel-deflate-kinds DIR...\n");
        return 2;
    }
    Methods methods;
    std::printf("%-28s %10s %9s %8s %8s  %s\n", "deflate", "MB", "ms", "bytes_x", "time_x", "folder");
    for (int a = 1; a < argc; ++a) {
        std::vector<Page> pages;
        std::vector<std::string> names;
        if (DIR *dir = opendir(argv[a])) {
            while (const dirent *entry = readdir(dir))
                if (std::string(entry->d_name).size() > 4 && std::string(entry->d_name).substr(std::string(entry->d_name).size() - 4) == ".png")
                    names.push_back(std::string(argv[a]) + "/" + entry->d_name);
            closedir(dir);
        }
        // readdir promises no order; sorting keeps the page sequence the same from one benchmark
        // run to the next.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            Page page;
            if (read_page(name, page))
                pages.push_back(std::move(page));
        }
        const std::string label = argv[a];
        double base_bytes = 0, base_ms = 0;
        auto all = methods.all();
        // Kept until each method has run: the rows printed below divide by the figures of
        // "libdeflate 5 alone", which comes fourth in the list.
        std::vector<std::pair<double, double>> results;
        for (auto &[name, method] : all) {
            double best = 1e30;
            size_t bytes = 0;
            for (int run = 0; run < 3; ++run) {
                const auto start = std::chrono::steady_clock::now();
                // Starts again for each run, or the total would count the folder three times.
                bytes = 0;
                for (const Page &page : pages)
                    bytes += method(page);
                best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            results.push_back({double(bytes), best});
            if (std::string(name) == "libdeflate 5 alone")
                base_bytes = double(bytes), base_ms = best;
        }
        // A bytes_x of 0.950 means 5% fewer bytes than libdeflate alone, a time_x of 0.50 half its
        // time.
        for (size_t i = 0; i < all.size(); ++i)
            std::printf("%-28s %10.2f %9.0f %8.3f %8.2f  %s\n", all[i].first, results[i].first / 1e6, results[i].second,
                        results[i].first / base_bytes, results[i].second / base_ms, label.c_str());
    }
    return 0;
}
