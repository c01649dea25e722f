#include "compress.h"

#include "compress_image.h"

#include "folder_listing.h"
#include "image_files.h"
#include "ordered_entries.h"
#include "ordered_pipeline.h"
#include "output_folder.h"
#include "output_names.h"
#include "page_order.h"
#include "diagnostics.h"
#include "failure.h"
#include "text.h"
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

// The images a JPEG cannot hold, found from their headers before the
// output folder is touched: each as "path：why", and the width modes in
// which every one of them would fit.
struct JpegRefusal {
    QStringList lines;
    bool fits_720 = true;
    bool fits_1080 = true;
};

JpegRefusal jpeg_refusal(const QString &png_dir, const std::vector<const FolderEntry *> &images,
                         const ZipSettings &settings)
{
    JpegRefusal refusal;
    auto fits = [](ZipSize size) { return std::max(size.width, size.height) <= kJpegMostSide; };
    for (const FolderEntry *image : images) {
        const std::optional<HeaderSize> stated = image_header_size(entry_path(png_dir, *image));
        // An image too large to read at all is skipped with its own reason later.
        if (!stated || beyond_readers(*stated))
            continue;
        const ZipSize size = zip_output_size(settings, stated->width, stated->height);
        if (fits(size))
            continue;
        refusal.lines << Text::tr("%1：%2").arg(shown_path(png_dir, *image), jpeg_too_large(size));
        ZipSettings other = settings;
        other.width_model = QStringLiteral("720p");
        refusal.fits_720 = refusal.fits_720 && fits(zip_output_size(other, stated->width, stated->height));
        other.width_model = QStringLiteral("1080p");
        refusal.fits_1080 = refusal.fits_1080 && fits(zip_output_size(other, stated->width, stated->height));
    }
    return refusal;
}

// At most ten lines of a list, and how many more there are.
QString first_lines(const QStringList &lines)
{
    const int shown = std::min<int>(lines.size(), 10);
    QString list = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        list += Text::tr("\n……还有 %1 张").arg(lines.size() - shown);
    return list;
}

}  // namespace

ZipPng::ZipPng(const CompressSettings &settings)
    : width_model(settings.width_model),
      picture_type(settings.picture_type),
      zip_num(settings.zip_num),
      png_dir(settings.png_dir),
      threads(settings.threads),
      output(settings.output),
      most_bytes(settings.most_bytes)
{
}

ZipPng::ZipPng(const QString &width_model, const QString &picture_type, long long zip_num, const QString &png_dir)
    : ZipPng(CompressSettings {width_model, picture_type, zip_num, png_dir, 0, {}, 0})
{
}

void ZipPng::run()
{
    ensure_vips();
    zip_keep_large_blocks();
    const OutputPlace place =
        output.empty() ? output_place(png_dir, false, zip_output_folder_name(width_model)) : output;
    const auto listing = ordered_image_entries(png_dir, is_image_name);
    if (!listing) {
        fail(listing.failure.about(Text::tr("无法读取图片文件夹"), png_dir));
        return;
    }
    std::vector<const FolderEntry *> images;
    for (const FolderEntry &entry : listing.value)
        images.push_back(&entry);
    const int n = int(images.size());
    if (n == 0) {
        fail(Failure(Text::tr("文件夹“%1”中没有 png 或 jpg 图片，没有可压缩的内容").arg(png_dir)));
        return;
    }
    // The divisor comes from the first image the job takes, in page order: a
    // stray file beside the pages must not decide how far they shrink.
    ZipSettings settings;
    settings.width_model = width_model;
    settings.type = picture_type;
    settings.quality = zip_jpeg_quality(zip_num);
    const bool normal = zip_output_folder_name(width_model) == kNormalZipFolder;
    settings.most_bytes = most_bytes > 0 ? most_bytes : normal ? kNormalMostBytes : 0;
    for (const FolderEntry *image : images) {
        struct stat info;
        if (::stat(entry_path(png_dir, *image).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            // A width mode never uses it, but reports it all the same.
            settings.divisor = zip_scale_divisor(info.st_size, normal ? settings.most_bytes : kNormalMostBytes);
            break;
        }
    }
    // Every output's size is known from the headers: an image JPEG cannot
    // hold is refused while the earlier results are still there.
    if (picture_type == QLatin1String("jpg")) {
        const JpegRefusal refusal = jpeg_refusal(png_dir, images, settings);
        if (!refusal.lines.isEmpty()) {
            // Only a width mode that would fit every one of them is offered.
            QStringList modes;
            if (refusal.fits_720 && width_model != QLatin1String("720p"))
                modes << QStringLiteral("720p");
            if (refusal.fits_1080 && width_model != QLatin1String("1080p"))
                modes << QStringLiteral("1080p");
            QString remedy = Text::tr("请选png格式");
            if (!modes.isEmpty())
                remedy += Text::tr("，或换用%1宽度模式").arg(modes.join(QLatin1Char('/')));
            fail(Failure(Text::tr("有 %n 张图片压缩成jpg后超出jpg的尺寸上限，没有开始压缩，输出文件夹未改动：\n%1\n%2后再压缩",
                                  nullptr, int(refusal.lines.size()))
                             .arg(first_lines(refusal.lines), remedy)));
            return;
        }
    }
    // Only now, every check passed, is the output folder taken and its earlier results removed.
    OutputFolder folder;
    if (Failure refusal = folder.open_without_earlier(place, JobKind::Compress, png_dir,
                                                      [](const QByteArray &name) { return is_page_file_name(name); })) {
        fail(refusal);
        return;
    }
    diagnostic(zip_number_text(settings.divisor));

    // Whole images on every core; reports still leave strictly in order.
    QStringList skipped;
    bool damaged = false;
    int refitted = 0, kept = 0;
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
            if (!outcome.skipped.isEmpty()) {
                skipped << Text::tr("%1：%2").arg(shown_path(png_dir, *images[size_t(i)]), outcome.skipped);
                damaged = damaged || !outcome.sound;
            }
            refitted += outcome.refitted ? 1 : 0;
            kept += outcome.kept_input ? 1 : 0;
            if (outcome.skipped.isEmpty())
                Q_EMIT file_written(folder.file_path(page_file_name(i, picture_type)));
            Q_EMIT trigger(i, n);
            ++reported;
        });
    const int pool_size = std::clamp(threads > 0 ? threads : QThread::idealThreadCount(), 1, n);
    const VipsThreadsPerImage vips_threads(pool_size);
    pipeline.run(pool_size, [&](int) {
        pipeline.serve([&](int i) {
            ZipOutcome outcome = zip_one_image(entry_path(png_dir, *images[size_t(i)]), folder,
                                               page_file_name(i, picture_type), settings);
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
    refitted_images_ = refitted;
    kept_images_ = kept;
    if (refitted > 0)
        diagnostic(QStringLiteral("有 %1 张图片按比例缩小后仍超过1M，已再降低画质或缩小尺寸").arg(refitted));
    if (kept > 0)
        diagnostic(QStringLiteral("有 %1 张图片重新编码反而更大，已照原样复制原图").arg(kept));
    if (!skipped.isEmpty()) {
        const QString remedy = damaged ? Text::tr("请把这些文件换成完好的png或jpg图片，或把它们移出这个文件夹后再压缩")
                                       : Text::tr("请照上面说的处理这些图片，或把它们移出这个文件夹后再压缩");
        fail(Failure(Text::tr("有 %n 张图片无法压缩，已跳过（其余图片已压缩完成）：\n%1\n%2", nullptr, int(skipped.size()))
                         .arg(first_lines(skipped), remedy)));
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

double zip_scale_divisor(long long bytes, long long most_bytes)
{
    if (bytes <= 0 || most_bytes <= 0)
        return 0;
    const double root = std::sqrt(double(bytes) / double(most_bytes));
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

QString byte_size_text(long long bytes)
{
    if (bytes > 0 && bytes % 1048576 == 0)
        return QStringLiteral("%1 MiB").arg(bytes / 1048576);
    if (bytes > 0 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return Text::tr("%1 字节").arg(bytes);
}
