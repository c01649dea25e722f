#include "compress.h"

#include "folder_listing.h"
#include "image_files.h"
#include "ordered_entries.h"
#include "ordered_pipeline.h"
#include "output_folder.h"
#include "output_names.h"
#include "page_order.h"
#include "paths.h"
#include "png_reader.h"
#include "print_line.h"
#include "shrink.h"
#include "failure.h"
#include "vips_setup.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vips/vips8>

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
// fresh, zeroed pages (BENCHMARKS.md has the cost). Keeping up to 32 MiB
// blocks in the heap avoids that; the setting is process-wide.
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

// While the pool runs one image per core, each image's libvips pipeline
// gets the cores left over for it: libvips' own default (a thread per core
// for every image) put several times as many threads as cores to work,
// which then spent their time handing strips between them. The setting is
// process-wide; the previous value comes back when the job ends.
class VipsThreadsPerImage {
public:
    explicit VipsThreadsPerImage(int pool_size)
        : previous(vips_concurrency_get())
    {
        vips_concurrency_set(std::max(1, QThread::idealThreadCount() / std::max(1, pool_size)));
    }
    ~VipsThreadsPerImage() { vips_concurrency_set(previous); }
    VipsThreadsPerImage(const VipsThreadsPerImage &) = delete;
    VipsThreadsPerImage &operator=(const VipsThreadsPerImage &) = delete;

private:
    int previous;
};

// Shrink-on-load factor for a JPEG that must fit a box `factor` times
// smaller: the decoder's block shrink stops well above the box and leaves
// the last step to the resampler, as libvips' own thumbnail does.
int zip_jpeg_shrink(double factor)
{
    if (factor >= 16)
        return 8;
    if (factor >= 8)
        return 4;
    if (factor >= 4)
        return 2;
    return 1;
}

// How one image of a compression went.
struct ZipOutcome {
    QString skipped;  // what is wrong with the image, in a few words, when it was skipped
    Failure output;   // the output folder failed to take it: the job ends
};

// Decodes one image with the loader of its own format, shrinks it into its
// box and writes it to target.
ZipOutcome zip_one_image(const QByteArray &source, const OutputFolder &folder, const QString &target,
                         const QString &type, const QString &width_model, double divisor, int quality)
{
    const ImageCheck check = check_image_file(source, true);
    if (!check.problem.isEmpty())
        return {check.problem, Failure()};
    auto load = [&](int shrink) {
        if (!check.jpeg)
            return open_png(source);
        vips::VOption *options = vips::VImage::option()
                                     ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                     ->set("fail_on", VIPS_FAIL_ON_ERROR);
        if (shrink > 1)
            options->set("shrink", shrink);
        return vips::VImage::jpegload(source.constData(), options);
    };
    void *encoded = nullptr;
    size_t size = 0;
    try {
        // The header alone gives the size, which decides the box before any pixel is read.
        vips::VImage image = load(1);
        const vips::VImage source_image = image;
        const int w = image.width(), h = image.height();
        const ZipBox box = zip_box(width_model, divisor, w, h);
        const bool fits = w <= box.width && h <= box.height;
        const int target_w = fits ? w : int(box.width), target_h = fits ? h : int(box.height);
        const int shrink = check.jpeg ? zip_jpeg_shrink(std::max(double(w) / target_w, double(h) / target_h)) : 1;
        if (shrink > 1)
            image = load(shrink);
        // Never enlarges: the box only ever shrinks the image.
        image = shrink_into_box(image, target_w, target_h);
        const bool jpeg = type == QLatin1String("jpg");
        if (jpeg && image.has_alpha()) {
            const bool wide = image.format() == VIPS_FORMAT_USHORT;
            image = image.flatten(vips::VImage::option()
                                      ->set("background", wide ? 65535.0 : 255.0)
                                      ->set("max_alpha", wide ? 65535.0 : 255.0));
        }
        // Optimised Huffman tables: the same pixels in fewer bytes.
        image.write_to_buffer(jpeg ? ".jpg" : ".png", &encoded, &size,
                              jpeg ? vips::VImage::option()->set("Q", quality)->set("optimize_coding", true)
                                   : nullptr);
        if (!check.jpeg && !png_image_complete(source_image))
            throw vips::VError();
    } catch (const vips::VError &) {
        vips_error_clear();  // the job names the file; later messages must not carry this one
        g_free(encoded);
        return {QStringLiteral("已损坏，无法读取"), Failure()};
    }
    const Failure written = write_whole_file(folder, target, encoded, size);
    g_free(encoded);
    if (written)
        return {QString(), written.about(QStringLiteral("无法写入压缩结果"), folder.file_path(target))};
    return {QString(), Failure()};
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
    const QString out_dir =
        output_dir.isEmpty() ? sibling_output_folder(png_dir, zip_output_folder_name(width_model)) : output_dir;
    // The reset would delete the very images this job is about to read.
    if (same_folder(png_dir, out_dir)) {
        fail(Failure(
            QStringLiteral("图片所在文件夹“%1”就是压缩结果的输出文件夹，压缩前清空它会删掉这些图片。请换一个文件夹再压缩")
                .arg(png_dir)));
        return;
    }
    const auto listing = ordered_image_entries(png_dir, is_image_name);
    if (!listing) {
        fail(listing.failure.about(QStringLiteral("无法读取图片文件夹"), png_dir));
        return;
    }
    std::vector<const FolderEntry *> images;
    for (const FolderEntry &entry : listing.value)
        images.push_back(&entry);
    const int n = int(images.size());
    if (n == 0) {
        fail(Failure(QStringLiteral("文件夹“%1”中没有 png 或 jpg 图片，没有可压缩的内容").arg(png_dir)));
        return;
    }
    // Only now, every check passed, is the output folder taken and emptied.
    OutputFolder folder;
    if (Failure refusal = folder.open_emptied(out_dir)) {
        fail(refusal);
        return;
    }

    // The divisor comes from the first image the job takes, in page order: a
    // stray file beside the pages must not decide how far they shrink.
    double divisor = 0;
    for (const FolderEntry *image : images) {
        struct stat info;
        if (::stat(entry_path(png_dir, *image).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            divisor = zip_scale_divisor(info.st_size);
            break;
        }
    }
    print_line(zip_number_text(divisor));

    // Whole images on every core; reports still leave strictly in order.
    const int quality = zip_jpeg_quality(zip_num);
    QStringList skipped;
    Failure output_failure;
    int reported = 0;
    std::atomic<bool> output_broken {false};
    OrderedPipeline<ZipOutcome> pipeline(
        n, n, [&] { return output_broken || stop_requested(); },
        [&](int i, ZipOutcome &&outcome) {
            // Nothing is reported after a stop or a failed write.
            if (output_failure || stop_requested())
                return;
            if (outcome.output) {
                output_failure = outcome.output;
                return;
            }
            if (!outcome.skipped.isEmpty())
                skipped << QStringLiteral("%1：%2").arg(shown_path(png_dir, *images[size_t(i)]), outcome.skipped);
            Q_EMIT trigger(i, n);
            ++reported;
        });
    const int pool_size = std::clamp(threads > 0 ? threads : QThread::idealThreadCount(), 1, n);
    const VipsThreadsPerImage vips_threads(pool_size);
    pipeline.run(pool_size, [&](int) {
        pipeline.serve([&](int i) {
            ZipOutcome outcome = zip_one_image(entry_path(png_dir, *images[size_t(i)]), folder,
                                               page_file_name(i, picture_type), picture_type, width_model, divisor,
                                               quality);
            if (outcome.output)
                output_broken = true;  // the output folder cannot take more either
            return outcome;
        });
        vips_thread_shutdown();
    });

    if (output_failure) {
        fail(output_failure);
        return;
    }
    // A stopped job says nothing: the program is on its way out.
    if (reported < n)
        return;
    if (!skipped.isEmpty()) {
        const int shown = std::min<int>(skipped.size(), 10);
        QString list = skipped.mid(0, shown).join(QLatin1Char('\n'));
        if (skipped.size() > shown)
            list += QStringLiteral("\n……还有 %1 张").arg(skipped.size() - shown);
        fail(Failure(QStringLiteral("有 %1 张图片无法压缩，已跳过（其余图片已压缩完成）：\n%2\n请把这些文件换成完好的png或jpg图片，或把它们移出这个文件夹后再压缩")
                         .arg(skipped.size())
                         .arg(list)));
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
