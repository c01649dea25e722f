#include "tool.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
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

namespace {

QByteArray pdf_native_path(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();  // MuPDF takes UTF-8 file names on Windows
#else
    return QFile::encodeName(path);
#endif
}

// Failures reach the user as messages; MuPDF's own lines on stderr would only be noise.
void pdf_silent(void *, const char *) {}

// Each page is rendered once, so cached resources rarely pay off; a small
// store per context keeps several contexts within a modest memory budget.
constexpr size_t kPdfStoreBytes = 16u << 20;

// One context per thread that renders: MuPDF contexts without locks are not shared.
fz_context *new_pdf_context()
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, kPdfStoreBytes);
    if (!ctx)
        return nullptr;
    fz_set_error_callback(ctx, pdf_silent, nullptr);
    fz_set_warning_callback(ctx, pdf_silent, nullptr);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}

// Opens the PDF and counts its pages. Nothing when it cannot be opened, with
// *locked set when it needs a password.
fz_document *open_pdf(fz_context *ctx, const QByteArray &path, int *pages, bool *locked)
{
    fz_document *doc = nullptr;
    fz_var(doc);
    *locked = false;
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path.constData());
        *locked = fz_needs_password(ctx, doc);
        if (!*locked)
            *pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    if (*locked) {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

// Why a file cannot be opened as a PDF, judged from the file system.
QString pdf_file_problem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("找不到PDF文件“%1”，它可能已被移动、改名或删除").arg(path);
    if (info.isDir())
        return QStringLiteral("“%1”是一个文件夹，不是PDF文件").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取PDF文件“%1”，请检查文件权限").arg(path);
    if (info.size() == 0)
        return QStringLiteral("PDF文件“%1”是空文件（0字节）").arg(path);
    return QString();
}

// Page `index` at scale 2 in RGB without alpha, or nothing with the reason.
fz_pixmap *render_page(fz_context *ctx, fz_document *doc, int index, QString *reason)
{
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        const fz_matrix matrix = fz_pre_rotate(fz_scale(2.0f, 2.0f), 0.0f);
        pixmap = fz_new_pixmap_from_page(ctx, page, matrix, fz_device_rgb(ctx), 0);
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        *reason = QStringLiteral("无法渲染（%1）").arg(QString::fromUtf8(fz_caught_message(ctx)));
        return nullptr;
    }
    return pixmap;
}

bool replace_file(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
    QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    *reason = QStringLiteral("无法写入（无法替换原有文件）");
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = QStringLiteral("无法写入（%1）").arg(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return false;
}

// Writes the whole file or leaves the old one: MuPDF writes the PNG under a
// temporary name in the same folder, which replaces the page file only when complete.
bool save_png(fz_context *ctx, fz_pixmap *pixmap, const QString &path, QString *reason)
{
    const QString part = path + QStringLiteral(".part");
    const QByteArray native = pdf_native_path(part);
    bool saved = true;
    fz_try(ctx)
    {
        fz_save_pixmap_as_png(ctx, pixmap, native.constData());
    }
    fz_catch(ctx)
    {
        saved = false;
        *reason = QStringLiteral("无法写入（%1）").arg(QString::fromUtf8(fz_caught_message(ctx)));
    }
    if (saved && !replace_file(part, path, reason))
        saved = false;
    if (!saved)
        QFile::remove(part);
    return saved;
}

// The pages of one conversion, handed out in order to the rendering threads.
// Reports go out strictly in page order, each as soon as all pages before it
// are done. Each thread holds one page at a time, and waits rather than run
// more than `window` pages ahead of the last report, so reports keep pace.
class PageQueue {
public:
    PageQueue(Pdf2Png *worker, int count, int window)
        : worker_(worker), count_(count), window_(window), reasons_(size_t(count)), done_(size_t(count), false)
    {
    }

    // Next page to render, or -1 when there is none or the job is stopping.
    int take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [this] { return stopping() || next_ >= count_ || next_ < reported_ + window_; });
        if (stopping() || next_ >= count_)
            return -1;
        return next_++;
    }

    void finish(int index, const QString &reason)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reasons_[size_t(index)] = reason;
        done_[size_t(index)] = true;
        // Emitted under the lock so that the reports of all threads keep page order.
        while (reported_ < count_ && done_[size_t(reported_)])
            Q_EMIT worker_->trigger(reported_++, count_);
        moved_.notify_all();
    }

    bool all_reported() const { return reported_ == count_; }
    QStringList failures(const QString &output_dir) const
    {
        QStringList lines;
        for (int index = 0; index < reported_; ++index)
            if (!reasons_[size_t(index)].isEmpty())
                lines << QStringLiteral("第%1页（%2）：%3")
                             .arg(QString::number(index + 1), output_file_name(output_dir, index),
                                  reasons_[size_t(index)]);
        return lines;
    }

private:
    bool stopping()
    {
        stopped_ = stopped_ || worker_->isInterruptionRequested();
        return stopped_;
    }

    Pdf2Png *worker_;
    const int count_;
    const int window_;
    std::mutex mutex_;
    std::condition_variable moved_;
    int next_ = 0;
    int reported_ = 0;
    bool stopped_ = false;
    std::vector<QString> reasons_;
    std::vector<bool> done_;
};

void render_pages(PageQueue &queue, fz_context *ctx, fz_document *doc, const QString &output_dir)
{
    for (int index = queue.take(); index >= 0; index = queue.take()) {
        QString reason;
        if (fz_pixmap *pixmap = render_page(ctx, doc, index, &reason)) {
            save_png(ctx, pixmap, output_file_name(output_dir, index), &reason);
            fz_drop_pixmap(ctx, pixmap);
        }
        queue.finish(index, reason);
    }
}

// A further rendering thread with its own context and its own copy of the document.
// If it cannot open the file the other threads render its share.
void render_pages_apart(PageQueue &queue, const QString &file_path, int page_num, const QString &output_dir)
{
    fz_context *ctx = new_pdf_context();
    if (!ctx)
        return;
    int pages = -1;
    bool locked = false;
    fz_document *doc = open_pdf(ctx, pdf_native_path(file_path), &pages, &locked);
    if (doc && pages == page_num)  // the same file as the one counted
        render_pages(queue, ctx, doc, output_dir);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}

}  // namespace

PdfInit::PdfInit(const QString &file_path) : file_path(file_path)
{
    get_page_num();
}

PdfInit::~PdfInit()
{
    if (ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
}

void PdfInit::get_page_num()
{
    out_put_dir = join_path(parent_folder(file_path), kPageImageFolder);
    const QFileInfo folder(out_put_dir);
    QString folder_error;
    if (!folder.exists() && !QDir().mkdir(out_put_dir))
        folder_error = QStringLiteral("无法创建文件夹“%1”").arg(out_put_dir);
    else if (!QFileInfo(out_put_dir).isDir())
        folder_error = QStringLiteral("“%1”已经存在，但它不是文件夹，图片无法导出").arg(out_put_dir);

    error = pdf_file_problem(file_path);
    if (!error.isEmpty())
        return;
    if (!ctx)
        ctx = new_pdf_context();
    if (!ctx) {
        error = QStringLiteral("内存不足，无法打开PDF文件“%1”").arg(file_path);
        return;
    }
    bool locked = false;
    doc = open_pdf(ctx, pdf_native_path(file_path), &page_num, &locked);
    if (locked)
        error = QStringLiteral("PDF文件“%1”设有密码，无法转换，请先解除密码").arg(file_path);
    else if (!doc)
        error = QStringLiteral("无法打开“%1”：它不是PDF文件，或者文件已损坏").arg(file_path);
    else
        error = folder_error;
}

Pdf2Png::Pdf2Png(PdfInit &pdf_init)
    : file_path(pdf_init.file_path),
      ctx(pdf_init.ctx),
      doc(pdf_init.doc),
      page_num(pdf_init.page_num),
      output_dir(pdf_init.out_put_dir),
      open_error(pdf_init.error)
{
    pdf_init.ctx = nullptr;
    pdf_init.doc = nullptr;
}

Pdf2Png::~Pdf2Png()
{
    if (isRunning()) {
        requestInterruption();
        wait();
    }
    if (ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
}

void Pdf2Png::run()
{
    if (!open_error.isEmpty() || !ctx || !doc) {
        fail(open_error.isEmpty() ? QStringLiteral("PDF文件“%1”没有打开").arg(file_path) : open_error);
        return;
    }
    const int threads = std::max(1, std::min(page_num, render_threads > 0 ? render_threads : QThread::idealThreadCount()));
    PageQueue queue(this, page_num, 2 * threads + 2);
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(render_pages_apart, std::ref(queue), file_path, page_num, output_dir);
    } catch (const std::system_error &) {
        // No more threads to be had: the ones running share the pages.
    }
    render_pages(queue, ctx, doc, output_dir);
    for (std::thread &helper : helpers)
        helper.join();
    // What the pages left in the store is not needed until the next job.
    fz_empty_store(ctx);

    const QStringList failures = queue.failures(output_dir);
    if (!failures.isEmpty()) {
        const int shown = 10;
        QString text = QStringLiteral("有%1页没能导出成图片：\n").arg(failures.size());
        text += QStringList(failures.mid(0, shown)).join(QLatin1Char('\n'));
        if (failures.size() > shown)
            text += QStringLiteral("\n……");
        fail(text);
        return;
    }
    if (queue.all_reported())
        print_line(QStringLiteral("图片导出成功"));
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

ZipPng::ZipPng(const QString &width_model, const QString &picture_type, long long zip_num, const QString &png_dir)
    : width_model(width_model), picture_type(picture_type), zip_num(zip_num), png_dir(png_dir)
{
}

void ZipPng::run()
{
    fail(QStringLiteral("尚未实现"));
}

QString zip_output_folder_name(const QString &width_model)
{
    if (width_model == QLatin1String("720p"))
        return k720ZipFolder;
    if (width_model == QLatin1String("1080p"))
        return k1080ZipFolder;
    return kNormalZipFolder;
}

double zip_scale_divisor(long long)
{
    return 1.0;
}
