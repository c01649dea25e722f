#include "tool.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>
}

// ---------------------------------------------------------------- shared

void Worker::fail(const QString &reason)
{
    failure_reason_ = reason;
    Q_EMIT failed(reason);
}

void ensure_vips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("lumarel"))
            vips_error_exit("libvips cannot start");
        // Every job streams its images once; caching them only costs memory.
        vips_cache_set_max(0);
    });
}

// ---------------------------------------------------------------- PdfInit, Pdf2Png

PdfInit::PdfInit(const QString &file_path) : file_path(file_path)
{
    get_page_num();
}

PdfInit::~PdfInit() = default;

void PdfInit::get_page_num()
{
    error = QStringLiteral("尚未实现");
}

Pdf2Png::Pdf2Png(PdfInit &pdf_init) : page_num(pdf_init.page_num), output_dir(pdf_init.out_put_dir) {}

Pdf2Png::~Pdf2Png() = default;

void Pdf2Png::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- GenLongPng

GenLongPng::GenLongPng(long long png_num, const QString &png_dir, const QString &out_dir)
    : png_num(png_num), png_dir(png_dir), out_dir(out_dir)
{
}

void GenLongPng::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- GenLongPng2

GenLongPng2::GenLongPng2(long long png_row, long long png_column, long long png_interval,
                         const QString &png_dir, const QString &out_dir)
    : png_row(png_row), png_column(png_column), png_interval(png_interval), png_dir(png_dir), out_dir(out_dir)
{
}

void GenLongPng2::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- ZipPng

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Largest box side we ever ask for; libvips refuses anything bigger anyway.
constexpr long long zip_max_side = 10000000;

long long zip_clamp_side(double side)
{
    if (!(side >= 1))  // also NaN
        return 1;
    return side >= double(zip_max_side) ? zip_max_side : (long long)side;
}

struct ZipBox {
    long long width;
    long long height;
};

// The box an image of w x h pixels must fit into. A divisor of 0 means the
// first entry was empty: no shrink at all.
ZipBox zip_box(const QString &width_model, double divisor, int w, int h)
{
    if (width_model == QLatin1String("720p"))
        return {720, zip_clamp_side(double(720LL * h) / w)};
    if (width_model == QLatin1String("1080p"))
        return {1080, zip_clamp_side(double(1080LL * h) / w)};
    if (divisor <= 0)
        return {w, h};
    return {zip_clamp_side(w / divisor), zip_clamp_side(h / divisor)};
}

// Python-like text of a double: shortest form that reads back, "2.0" not "2".
QString zip_number_text(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

int zip_jpeg_quality(long long quality)
{
    return int(std::clamp(quality, 1LL, 100LL));
}

// Every image allocates and frees the same large buffers. glibc hands such
// blocks back to the system on every free, so each image paid again for
// fresh, zeroed pages (about a third of the time per page image). Keeping
// up to 32 MiB blocks in the heap avoids that; the setting is process-wide.
void zip_keep_large_blocks()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
#endif
}

// Decodes one image, shrinks it into its box and writes it to target through
// a temporary name, so that no half-written output is ever left under target.
// False when the image cannot be decoded or written.
bool zip_one_image(const QString &source, const QString &target, const QString &type, const QString &width_model,
                   double divisor, int quality)
{
    const QByteArray source_name = QFile::encodeName(source);
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    // The saver is picked by the last suffix, so the temporary name keeps it.
    const QString temporary = target.left(slash + 1) + QLatin1Char('.') + target.mid(slash + 1) + QStringLiteral(".part.") + type;
    try {
        // Only the header: the size decides the box before any pixel is read.
        const vips::VImage header = vips::VImage::new_from_file(source_name.constData());
        const int w = header.width(), h = header.height();
        const ZipBox box = zip_box(width_model, divisor, w, h);
        const bool fits = w <= box.width && h <= box.height;
        // thumbnail shrinks on load where the format allows it and never enlarges.
        vips::VImage image = vips::VImage::thumbnail(
            source_name.constData(), fits ? w : int(box.width),
            vips::VImage::option()
                ->set("height", fits ? h : int(box.height))
                ->set("size", VIPS_SIZE_DOWN)
                ->set("no_rotate", true)
                ->set("fail_on", VIPS_FAIL_ON_ERROR));
        const bool jpeg = type == QLatin1String("jpg");
        if (jpeg && image.has_alpha()) {
            const bool wide = image.format() == VIPS_FORMAT_USHORT;
            image = image.flatten(vips::VImage::option()
                                      ->set("background", wide ? 65535.0 : 255.0)
                                      ->set("max_alpha", wide ? 65535.0 : 255.0));
        }
        image.write_to_file(QFile::encodeName(temporary).constData(),
                            jpeg ? vips::VImage::option()->set("Q", quality) : nullptr);
    } catch (const vips::VError &) {
        QFile::remove(temporary);
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

}  // namespace

ZipPng::ZipPng(const QString &width_model, const QString &picture_type, long long zip_num, const QString &png_dir)
    : width_model(width_model), picture_type(picture_type), zip_num(zip_num), png_dir(png_dir)
{
}

void ZipPng::run()
{
    ensure_vips();
    zip_keep_large_blocks();
    const QString out_dir = sibling_output_folder(png_dir, zip_output_folder_name(width_model));
    // The reset would delete the very images this job is about to read.
    if (same_folder(png_dir, out_dir)) {
        fail(QStringLiteral("图片所在文件夹 %1 就是压缩结果的输出文件夹，请换一个文件夹再压缩").arg(png_dir));
        return;
    }
    QString error;
    if (!reset_output_folder(out_dir, &error)) {
        fail(error);
        return;
    }
    const auto listing = list_folder(png_dir);
    if (!listing) {
        fail(QStringLiteral("无法读取文件夹 %1").arg(png_dir));
        return;
    }
    const QStringList names = page_number_order(*listing);

    double divisor = 0;
    if (!names.isEmpty()) {
        divisor = zip_scale_divisor(QFileInfo(join_path(png_dir, names.first())).size());
        print_line(zip_number_text(divisor));
    }

    QStringList images;
    for (const QString &name : names)
        if (is_image_name(name))
            images << name;
    const int n = images.size();
    if (n == 0) {
        fail(QStringLiteral("文件夹 %1 中没有 png 或 jpg 图片").arg(png_dir));
        return;
    }

    // Whole images go to a small pool; reports still leave strictly in order.
    const int quality = zip_jpeg_quality(zip_num);
    enum : char { pending, written, skipped };
    std::vector<char> state(size_t(n), pending);
    std::atomic<int> next {0};
    std::atomic<bool> stopping {false};
    std::mutex mutex;
    std::condition_variable finished;

    auto work = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= n || stopping)
                break;
            const bool ok = zip_one_image(join_path(png_dir, images[i]), output_file_name(out_dir, i, picture_type),
                                          picture_type, width_model, divisor, quality);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                state[size_t(i)] = ok ? written : skipped;
            }
            finished.notify_all();
        }
        vips_thread_shutdown();
    };
    const int pool_size = std::clamp(threads > 0 ? threads : QThread::idealThreadCount(), 1, n);
    std::vector<std::thread> pool;
    for (int t = 0; t < pool_size; ++t)
        pool.emplace_back(work);

    QStringList failed_names;
    for (int i = 0; i < n && !stopping; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (state[size_t(i)] == pending && !stopping) {
                finished.wait_for(lock, std::chrono::milliseconds(50));
                if (stop_requested())
                    stopping = true;
            }
            if (state[size_t(i)] == pending)
                break;
            if (state[size_t(i)] == skipped)
                failed_names << images[i];
        }
        Q_EMIT trigger(i, n);
        if (stop_requested())
            stopping = true;
    }
    const bool stopped = stopping;
    stopping = true;
    for (std::thread &thread : pool)
        thread.join();

    // A stopped job says nothing: the program is on its way out.
    if (!stopped && !failed_names.isEmpty()) {
        const int shown = std::min<int>(failed_names.size(), 10);
        QString list = failed_names.mid(0, shown).join(QStringLiteral("、"));
        if (failed_names.size() > shown)
            list += QStringLiteral(" 等");
        fail(QStringLiteral("有 %1 张图片无法压缩（已跳过，其余图片已完成）：%2").arg(failed_names.size()).arg(list));
    }
}

QString zip_output_folder_name(const QString &width_model)
{
    if (width_model == QLatin1String("720p"))
        return k720ZipFolder;
    if (width_model == QLatin1String("1080p"))
        return k1080ZipFolder;
    return kNormalZipFolder;
}

double zip_scale_divisor(long long bytes)
{
    if (bytes <= 0)
        return 0;
    const double root = std::sqrt(double(bytes) / 1048576.0);
    // Round to four decimals on the exact binary value, an exact half to even:
    // root = m * 2^k exactly, so root * 10000 = (m * 625) * 2^(k + 4), which
    // fits in 64 bits because m < 2^53.
    int exponent = 0;
    const double fraction = std::frexp(root, &exponent);
    const std::uint64_t mantissa = std::uint64_t(std::ldexp(fraction, 53));
    const std::uint64_t scaled = mantissa * 625;
    const int shift = -(exponent - 53 + 4);
    if (shift <= 0)
        return root;  // already a whole number of ten-thousandths
    if (shift >= 64)
        return 0;
    std::uint64_t units = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (units & 1)))
        ++units;
    return double(units) / 10000.0;
}
