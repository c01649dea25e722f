#include "stitch.h"

#include "output_folder.h"
#include "output_names.h"
#include "image_files.h"
#include "diagnostics.h"
#include "stitch_canvas.h"
#include "stitch_pages.h"
#include "stitch_parts.h"
#include "stitch_pdf.h"
#include "failure.h"
#include "text.h"
#include "vips_setup.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>
#include <vips/vips8>

namespace {

using vips::VImage;

// The largest width or height that libvips makes.
constexpr long long kStitchMaxSide = VIPS_MAX_COORD;
// The largest grid image made: a side, and all its pixels.
constexpr long long kGridMostSide = 1000000;
constexpr long long kGridMostPixels = 1000000000;

long long mul_sat(long long a, long long b)
{
    long long out;
    return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<long long>::max() : out;
}

long long add_sat(long long a, long long b)
{
    long long out;
    return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<long long>::max() : out;
}

// a * size + (a - 1) * gap: the length of a cells laid out with gaps.
long long span(long long a, long long size, long long gap)
{
    return add_sat(mul_sat(a, size), mul_sat(a - 1, gap));
}

// The reason output could not be written, told for the user: the disk, a
// damaged page, or the image library's words.
Failure write_failure(const QString &output, const Failure &failure, const Pages &pages, size_t first,
                      size_t count)
{
    if (failure.is_system())
        return failure.about(Text::tr("无法写入拼接结果"), output);
    const QString pdf_fault = pdf_page_fault(pages, first, count, output);
    if (!pdf_fault.isEmpty())
        return Failure(pdf_fault);
    if (Failure broken = broken_page(pages, first, count, output))
        return broken;
    QString text = Text::tr("无法生成“%1”。请检查磁盘空间和图片后再试").arg(output);
    if (!failure.reason().isEmpty())
        text += QStringLiteral("\n(") + failure.reason() + QLatin1Char(')');
    return Failure(text);
}

// Width and height of a part of an output image, saturated.
struct Extent {
    long long width = 0;
    long long height = 0;
};

// The pages an output holds: count of them from first on.
struct PageGroup {
    size_t first = 0;
    size_t count = 0;
};

// A column of pages: as wide as the widest, as high as all of them.
Extent column_size(const Pages &pages, const PageGroup &group)
{
    Extent size;
    for (size_t i = group.first; i < group.first + group.count && i < pages.size(); ++i) {
        size.width = std::max<long long>(size.width, pages[i].width);
        size.height = add_sat(size.height, pages[i].height);
    }
    return size;
}

// The cell of a grid image: as wide as its widest page, as high as its tallest.
Extent cell_size(const Pages &pages, const PageGroup &group)
{
    Extent size;
    for (size_t i = group.first; i < group.first + group.count && i < pages.size(); ++i) {
        size.width = std::max<long long>(size.width, pages[i].width);
        size.height = std::max<long long>(size.height, pages[i].height);
    }
    return size;
}

}  // namespace

// What sets one kind of stitch apart: how the pages fall into outputs, how
// large each output is, and where each of its pages goes.
class StitchLayout {
public:
    virtual ~StitchLayout() = default;
    virtual long long outputs(const Pages &pages) const = 0;
    virtual PageGroup group(const Pages &pages, long long x) const = 0;
    virtual Extent canvas(const Pages &pages, long long x) const = 0;
    // Why a canvas this large cannot be made; nothing when it fits.
    virtual Failure too_large(const Extent &canvas) const = 0;
    // The placed cells of output x; each page is opened only when its first
    // rows are asked for.
    virtual std::vector<Placed> cells(const Pages &pages, long long x, const PixelMode &mode,
                                      const std::shared_ptr<PngFailures> &failures) const = 0;
    // The diagnostic line an output of this kind prints as it starts.
    virtual void announce(const Pages &, long long) const {}
};

namespace {

// The pages from x * size on, size of them or the rest.
PageGroup nth_group(const Pages &pages, long long size, long long x)
{
    const long long first = x * size;
    return {size_t(first), size_t(std::min(size, static_cast<long long>(pages.size()) - first))};
}

// Long images of `per_image` pages each; each page keeps its own size, one
// below the other, and the image is as wide as its widest page, white beside
// the narrower ones.
class ColumnLayout final : public StitchLayout {
public:
    explicit ColumnLayout(long long per_image) : per_image_(per_image) {}

    long long outputs(const Pages &pages) const override
    {
        const long long count = static_cast<long long>(pages.size());
        return count / per_image_ + (count % per_image_ > 0 ? 1 : 0);
    }
    PageGroup group(const Pages &pages, long long x) const override { return nth_group(pages, per_image_, x); }
    Extent canvas(const Pages &pages, long long x) const override { return column_size(pages, group(pages, x)); }
    Failure too_large(const Extent &canvas) const override
    {
        if (canvas.height <= kStitchMaxSide)
            return Failure();
        return Failure(Text::tr("长图太高了：要叠成 %1 像素高，最多只能 %2 像素。请减少每张长图的图片数")
                           .arg(canvas.height)
                           .arg(kStitchMaxSide));
    }
    std::vector<Placed> cells(const Pages &pages, long long x, const PixelMode &mode,
                              const std::shared_ptr<PngFailures> &failures) const override
    {
        const PageGroup pick = group(pages, x);
        const int width = int(column_size(pages, pick).width);
        std::vector<Placed> placed;
        long long top = 0;
        for (size_t y = pick.first; y < pick.first + pick.count; ++y) {
            const StitchPage &page = pages[y];
            auto open = [&page, mode, width, failures] {
                return on_white_cell(page_image(page, mode, failures), width, page.height, mode);
            };
            placed.push_back({open, width, page.height, 0, top});
            top += page.height;
        }
        return placed;
    }

private:
    long long per_image_;
};

// Canvas of a grid image holding n pages: full, one row, or partial (the rows
// actually used). Saturates instead of overflowing.
struct GridCanvas {
    long long width = 0;
    long long height = 0;
    long long rows_used = 0;
};

GridCanvas grid_canvas(long long n, long long rows, long long columns, long long w, long long h, long long gap)
{
    const long long cells = mul_sat(rows, columns);
    if (n >= cells)
        return {span(columns, w, gap), span(rows, h, gap), rows};
    if (n <= columns)
        return {span(n, w, gap), h, 1};
    const long long used = n / columns + (n % columns ? 1 : 0);
    return {span(columns, w, gap), span(used, h, gap), used};
}

// Grids of rows x columns cells, gap pixels apart. The largest page of an
// image sets its cell, each page at its cell's upper-left corner; a partial
// last grid fills its last row with white tiles.
class GridLayout final : public StitchLayout {
public:
    GridLayout(long long rows, long long columns, long long gap)
        : rows_(rows), columns_(columns), gap_(gap), cells_(mul_sat(rows, columns))
    {
    }

    long long outputs(const Pages &pages) const override
    {
        const long long count = static_cast<long long>(pages.size());
        return count > cells_ ? count / cells_ + (count % cells_ ? 1 : 0) : 1;
    }
    PageGroup group(const Pages &pages, long long x) const override { return nth_group(pages, cells_, x); }
    Extent canvas(const Pages &pages, long long x) const override
    {
        const GridCanvas grid = grid_of(pages, x);
        return {grid.width, grid.height};
    }
    Failure too_large(const Extent &canvas) const override
    {
        // A large gap makes a grid huge with few pages: past a million pixels
        // a side (libpng's default limit, which most viewers keep) or a
        // gigapixel hardly anything opens it, so it is refused at the start.
        if (canvas.width <= kGridMostSide && canvas.height <= kGridMostSide) {
            if (mul_sat(canvas.width, canvas.height) <= kGridMostPixels)
                return Failure();
            return Failure(Text::tr("拼接后的图片是 %1×%2 像素，超过了 %3 像素，看图软件打不开。请减少行数、列数或间隔")
                               .arg(canvas.width)
                               .arg(canvas.height)
                               .arg(kGridMostPixels));
        }
        const bool wide = canvas.width > kGridMostSide;
        return Failure(Text::tr("拼接后的图片太%1了：要 %2 像素，最多只能 %3 像素。请减少%4或间隔")
                           .arg(wide ? Text::tr("宽") : Text::tr("高"))
                           .arg(wide ? canvas.width : canvas.height)
                           .arg(kGridMostSide)
                           .arg(wide ? Text::tr("列数") : Text::tr("行数")));
    }
    std::vector<Placed> cells(const Pages &pages, long long x, const PixelMode &mode,
                              const std::shared_ptr<PngFailures> &failures) const override
    {
        const PageGroup pick = group(pages, x);
        const long long n = static_cast<long long>(pick.count);
        const Extent cell = cell_size(pages, pick);
        const long long w = cell.width, h = cell.height;
        const long long shown = partial(n) ? grid_of(pages, x).rows_used * columns_ : n;

        std::vector<Placed> placed;
        const VImage tile = shown > n ? white_tile(int(w), int(h), mode) : VImage();
        const int cw = int(w), ch = int(h);
        for (long long k = 0; k < shown; ++k) {
            const long long left = mul_sat(k % columns_, add_sat(w, gap_));
            const long long top = mul_sat(k / columns_, add_sat(h, gap_));
            if (k >= n) {
                placed.push_back({[tile] { return tile; }, cw, ch, left, top});
                continue;
            }
            const StitchPage &page = pages[pick.first + size_t(k)];
            auto open = [&page, mode, cw, ch, failures] {
                return on_white_cell(page_image(page, mode, failures), cw, ch, mode);
            };
            placed.push_back({open, cw, ch, left, top});
        }
        return placed;
    }

    void announce(const Pages &pages, long long x) const override
    {
        // A partial grid is padded to a full one with white tiles; only those
        // of its last used row fall inside the canvas, the others are only counted.
        const long long n = static_cast<long long>(group(pages, x).count);
        long long listed = static_cast<long long>(pages.size());
        if (partial(n))
            listed = add_sat(listed, cells_ - n);
        diagnostic(QString::number(listed));
    }

private:
    bool partial(long long n) const { return n < cells_ && n > columns_ && columns_ != 1; }

    GridCanvas grid_of(const Pages &pages, long long x) const
    {
        const PageGroup pick = group(pages, x);
        const Extent cell = cell_size(pages, pick);
        return grid_canvas(static_cast<long long>(pick.count), rows_, columns_, cell.width, cell.height, gap_);
    }

    long long rows_;
    long long columns_;
    long long gap_;
    long long cells_;
};

// Builds output x and writes it as its files, named by name; written after each.
Failure write_output(const OutputFolder &folder, const Pages &pages, const StitchLayout &layout,
                     const PixelMode &mode, long long x, const StitchFormat &format,
                     const std::function<QString(long long)> &name, const std::function<bool()> &stop,
                     const FileWritten &written)
{
    const Extent size = layout.canvas(pages, x);
    const PageGroup group = layout.group(pages, x);
    StitchOutput output;
    output.width = int(size.width);
    output.height = size.height;
    output.mode = mode;
    output.resolution = output_resolution(pages, group.first, group.count);
    output.failures = std::make_shared<PngFailures>();
    output.pdf = pages.empty() ? nullptr : pages.front().pdf;
    output.cells = [&pages, &layout, x, mode, failures = output.failures] {
        return layout.cells(pages, x, mode, failures);
    };
    QString failed;
    const Failure failure = write_parts(folder, output, format, name, stop, written, &failed);
    if (!failure)
        return failure;
    return write_failure(folder.file_path(failed), failure, pages, group.first, group.count);
}

// The job's side of a run: fail and stop_requested are its protected members.
struct StitchHooks {
    std::function<bool()> stop_requested;
    std::function<void(int, int, const QString &)> written;  // file i of about n is written, at the path
    std::function<void(const Failure &)> fail;
};

// Files an output of height rows becomes at most most rows each, at least.
long long parts_of(long long height, long long most)
{
    return height / most + (height % most > 0 ? 1 : 0);
}

// Why a JPEG this wide cannot be made; nothing when it fits.
Failure jpeg_too_wide(const Extent &canvas, JobKind kind)
{
    if (canvas.width <= kJpegMostSide)
        return Failure();
    return Failure((kind == JobKind::Grid ? Text::tr("JPEG图片最宽只能 %1 像素，拼接后要 %2 像素宽。请减少列数或间隔，或改存PNG")
                                          : Text::tr("JPEG图片最宽只能 %1 像素，最宽的一页有 %2 像素宽。请改存PNG"))
                       .arg(kJpegMostSide)
                       .arg(canvas.width));
}

// The run both stitchers share: pages read, every output's size checked,
// and only then the output folder taken and the outputs written, one after
// another, each whole as page_X or, when the job cuts outputs into parts,
// as its parts: page_K for the one long image, page_X_K for the others.
void run_stitch(const QString &png_dir, const PdfStitchInput &pdf, const OutputPlace &output, JobKind kind,
                const StitchFormat &format, const StitchLayout &layout, const StitchHooks &job,
                StitchResult *result)
{
    Pages pages;
    if (Failure failure = pdf.pdf ? open_pdf_stitch_pages(pdf.pdf, pdf.indexes, &pages)
                                  : open_stitch_pages(png_dir, &pages)) {
        job.fail(failure);
        return;
    }
    const long long outputs = layout.outputs(pages);
    const long long most = format.most_rows();
    // Every output must fit before the first one is written.
    long long files = 0;
    for (long long x = 0; x < outputs; ++x) {
        const Extent canvas = layout.canvas(pages, x);
        Failure refusal = layout.too_large(canvas);
        if (!refusal && format.jpeg)
            refusal = jpeg_too_wide(canvas, kind);
        if (refusal) {
            job.fail(refusal);
            return;
        }
        result->tallest = std::max(result->tallest, canvas.height);
        if (format.jpeg && canvas.height > kJpegMostSide
            && (format.max_height == 0 || format.max_height > kJpegMostSide))
            ++result->cut_for_jpeg;
        files += parts_of(canvas.height, most);
    }
    // One rule for a job's names: parts' names for every output once any is cut.
    const bool parts = format.max_height > 0 || files > outputs;
    // Every check has passed: only now is the output folder taken and its
    // earlier results removed.
    OutputFolder folder;  // locked until the job ends
    const QString input = pdf.pdf ? pdf.pdf->path() : png_dir;
    if (Failure taken = folder.open_without_earlier(output, kind, input, [](const QByteArray &name) {
            return is_page_file_name(name) || is_page_part_file_name(name);
        })) {
        job.fail(taken);
        return;
    }
    const QString extension = QLatin1String(format.extension());
    long long done = 0;
    for (long long x = 0; x < outputs; ++x) {
        if (job.stop_requested())
            return;
        // Each output holds its own pages whole: a grey first page must not grey the rest.
        const PageGroup group = layout.group(pages, x);
        const PixelMode mode = output_mode(pages, group.first, group.count);
        const auto name = [&](long long k) {
            if (!parts || (kind == JobKind::Long && outputs == 1))
                return page_file_name(parts ? k : x, extension);
            return page_part_file_name(x, k, extension);
        };
        // The count of files shown grows where a part is cut early.
        files -= parts_of(layout.canvas(pages, x).height, most);
        const auto written = [&](const QString &file, long long rows_left) {
            ++done;
            job.written(int(done - 1), int(done + parts_of(rows_left, most) + files), folder.file_path(file));
        };
        layout.announce(pages, x);
        if (Failure failure = write_output(folder, pages, layout, mode, x, format, name, job.stop_requested, written)) {
            if (job.stop_requested())
                return;  // broken off: not a failure of the pages
            job.fail(failure);
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- StitchJob

StitchJob::StitchJob(const StitchSettings &settings, JobKind kind)
    : png_dir(settings.png_dir),
      output(settings.output),
      kind(kind),
      out_dir(settings.output.path()),
      pdf(settings.pdf),
      format(settings.format),
      long_png_path(out_dir + QStringLiteral("/page_{}.") + QLatin1String(format.extension()))
{
}

void StitchJob::run_layout(const StitchLayout &layout)
{
    run_stitch(png_dir, pdf, output, kind, format, layout,
               {[this] { return stop_requested(); },
                [this](int x, int n, const QString &path) {
                    Q_EMIT file_written(path);
                    Q_EMIT trigger(x, n);
                },
                [this](const Failure &failure) { fail(failure); }},
               &result_);
}

void StitchJob::interrupt()
{
    if (pdf.pdf)
        pdf.pdf->stop();
}

// ---------------------------------------------------------------- GenLongPng

GenLongPng::GenLongPng(long long png_num, const StitchSettings &settings) : StitchJob(settings, settings.kind), png_num(png_num) {}

GenLongPng::GenLongPng(long long png_num, const QString &png_dir, const OutputPlace &output, JobKind kind)
    : GenLongPng(png_num, StitchSettings {png_dir, output, kind, {}, {}})
{
}

void GenLongPng::run()
{
    ensure_vips();
    if (png_num <= 0) {
        fail(Failure(Text::tr("每张长图的图片数必须大于0，现在是 %1").arg(png_num)));
        return;
    }
    run_layout(ColumnLayout(png_num));
}

// ---------------------------------------------------------------- GenLongPng2

GenLongPng2::GenLongPng2(long long png_row, long long png_column, long long png_interval,
                         const StitchSettings &settings)
    : StitchJob(settings, JobKind::Grid), png_row(png_row), png_column(png_column), png_interval(png_interval)
{
}

GenLongPng2::GenLongPng2(long long png_row, long long png_column, long long png_interval, const QString &png_dir,
                         const OutputPlace &output)
    : GenLongPng2(png_row, png_column, png_interval, StitchSettings {png_dir, output, JobKind::Grid, {}, {}})
{
}

void GenLongPng2::run()
{
    ensure_vips();
    if (png_row <= 0 || png_column <= 0) {
        fail(Failure(Text::tr("行数和列数都必须大于0，现在是 %1 行 %2 列").arg(png_row).arg(png_column)));
        return;
    }
    if (png_interval < 0) {
        fail(Failure(Text::tr("图片间隔不能是负数，现在是 %1").arg(png_interval)));
        return;
    }
    run_layout(GridLayout(png_row, png_column, png_interval));
}
