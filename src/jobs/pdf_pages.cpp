#include "pdf_pages.h"

#include "native_path.h"
#include "ordered_pipeline.h"
#include "output_names.h"
#include "pdf_context.h"
#include "paths.h"
#include "pdf_page_writer.h"
#include "pdf_password.h"
#include "print_line.h"
#include "regular_file.h"
#include "text.h"

#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// Opens the PDF and counts its pages. A locked PDF is unlocked with the
// bytes that unlocked it before (`known`), or else with a form of what the
// user typed, and *unlocked_with gets the bytes that did. Nothing when it
// cannot be opened, with *locked set when it needs a password that was not
// given or did not open it.
fz_document *open_pdf(fz_context *ctx, const QByteArray &path, const QByteArray &known, const QString &typed,
                      QByteArray *unlocked_with, int *pages, bool *locked)
{
    fz_document *doc = nullptr;
    int needs_password = 0;
    fz_var(doc);
    fz_var(needs_password);
    *locked = false;
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path.constData());
        needs_password = fz_needs_password(ctx, doc);
        if (needs_password && !known.isEmpty())
            needs_password = !fz_authenticate_password(ctx, doc, known.constData());
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    if (needs_password) {
        const std::optional<QByteArray> form = typed.isEmpty() ? std::nullopt : unlock_pdf(ctx, doc, typed);
        if (!form) {
            *locked = true;
            fz_drop_document(ctx, doc);
            return nullptr;
        }
        if (unlocked_with)
            *unlocked_with = *form;
    }
    fz_try(ctx)
    {
        *pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

// Why a file cannot be opened as a PDF, judged from the file system.
Failure pdf_file_problem(const QString &path)
{
    if (!path_exists(path))
        return Failure(Text::tr("找不到PDF文件“%1”，它可能已被移动、改名或删除").arg(path));
    if (is_folder(path))
        return Failure(Text::tr("“%1”是一个文件夹，不是PDF文件").arg(path));
    const RegularFile file(native_path(path));
    if (!file.is_open() && !file.special())
        return Failure(Text::tr("无法读取PDF文件“%1”，请检查文件权限").arg(path));
    if (file_size(path).value_or(0) == 0)
        return Failure(Text::tr("PDF文件“%1”是空文件（0字节）").arg(path));
    return Failure();
}

Failure no_readable_page(const QString &path)
{
    return Failure(Text::tr("PDF文件“%1”里没有可以读取的页面：文件已损坏，或者是一个空文档。"
                                  "请用PDF阅读器打开它检查，或者换一个PDF文件")
                       .arg(path));
}

// The failed pages of a conversion, kept in page order: how many, whether
// they all failed for the same reason, and the first few of them.
struct PageFailures {
    static constexpr int kShown = 10;
    int count = 0;
    bool one_reason = true;
    std::vector<std::pair<int, QString>> shown;  // page index, what went wrong
    QString extension = QStringLiteral("png");

    // The reason is the Chinese text; the system's own text after it may
    // differ from page to page ("cannot find page 7") without changing it.
    static QString reason(const QString &fault) { return fault.section(QLatin1Char('\n'), 0, 0); }

    void add(int index, const Failure &failure)
    {
        const QString &fault = failure.reason();
        ++count;
        if (!shown.empty() && reason(fault) != reason(shown.front().second))
            one_reason = false;
        if (int(shown.size()) < kShown)
            shown.emplace_back(index, fault);
    }

    // A reason that every failed page shares is said once, not once a page.
    QString text(const QString &output_dir, int page_num) const
    {
        auto line = [&](const std::pair<int, QString> &page, bool one_line) {
            QString fault = page.second;
            if (one_line)
                fault.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return Text::tr("第%1页（%2）：%3")
                .arg(QString::number(page.first + 1), output_file_name(output_dir, page.first, extension), fault);
        };
        if (one_reason) {
            QString head = Text::tr("有1页没能导出成图片：");
            if (count == page_num && count > 1)
                head = Text::tr("全部%1页都没能导出成图片，原因相同：").arg(count);
            else if (count > 1)
                head = Text::tr("有%1页没能导出成图片，原因相同：").arg(count);
            return head + QLatin1Char('\n') + line(shown.front(), false);
        }
        QStringList lines;
        for (const auto &page : shown)
            lines << line(page, true);
        QString text = Text::tr("有%1页没能导出成图片：\n").arg(count) + lines.join(QLatin1Char('\n'));
        if (count > int(shown.size()))
            text += Text::tr("\n……");
        return text;
    }
};

using PagePipeline = OrderedPipeline<Failure>;  // each page's failure, if any

// What the rendering threads of one conversion share.
struct PageRun {
    PagePipeline &pipeline;
    const OutputFolder &folder;
    long long band_bytes;
    PageCookies &cookies;
    const PageFormat &format;
    const std::vector<int> &pages;  // the page index of each item
};

// Renders the pages the pipeline hands this thread into their files.
void render_pages(const PageRun &run, fz_context *ctx, fz_document *doc)
{
    fz_cookie cookie {};
    run.cookies.add(&cookie);
    run.pipeline.serve([&](int item) {
        const int index = run.pages[size_t(item)];
        const QString name = page_file_name(index, run.format.jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
        return save_page(ctx, doc, index, run.folder, name, run.band_bytes, &cookie, run.format);
    });
    run.cookies.remove(&cookie);
}

// A further rendering thread with its own context and its own copy of the document.
// If it cannot open the file the other threads render its share.
void render_pages_apart(const PageRun &run, const QString &file_path, const QByteArray &password, int page_num,
                        size_t page_memory)
{
    fz_context *ctx = new_pdf_context(page_memory);
    if (!ctx)
        return;
    if (fz_document *doc = open_pdf_again(ctx, file_path, password, page_num)) {
        render_pages(run, ctx, doc);
        fz_drop_document(ctx, doc);
    }
    drop_pdf_context(ctx);
}

}  // namespace

fz_document *open_pdf_again(fz_context *ctx, const QString &file_path, const QByteArray &password, int page_num)
{
    int pages = -1;
    bool locked = false;
    fz_document *doc = open_pdf(ctx, native_path(file_path), password, QString(), nullptr, &pages, &locked);
    if (doc && pages != page_num) {  // not the same file as the one counted
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

PdfInit::PdfInit(const QString &file_path, const OutputPlace &output, const QString &password, int highest_page,
                 bool take_folder)
    : file_path(file_path), output(output), typed_password(password), highest_page(highest_page),
      take_folder(take_folder)
{
    get_page_num();
}

PdfInit::~PdfInit()
{
    if (ctx) {
        fz_drop_document(ctx, doc);
        drop_pdf_context(ctx);
    }
}

void PdfInit::get_page_num()
{
    if (output.empty())
        output = output_place(file_path, true, kPageImageFolder);
    out_put_dir = output.path();
    failure = pdf_file_problem(file_path);
    if (failure)
        return;
    if (!ctx)
        ctx = new_pdf_context();
    if (!ctx) {
        failure = Failure(Text::tr("内存不足，无法打开PDF文件“%1”").arg(file_path));
        return;
    }
    if (doc) {  // opened again: the earlier document goes
        fz_drop_document(ctx, doc);
        doc = nullptr;
    }
    page_num = 0;
    doc = open_pdf(ctx, native_path(file_path), QByteArray(), typed_password, &password, &page_num, &locked);
    if (locked) {
        failure = typed_password.isEmpty()
            ? Failure(Text::tr("PDF文件“%1”设有密码，要输入密码才能转换").arg(file_path))
            : Failure(Text::tr("PDF文件“%1”的密码不对，无法打开。请检查密码（大小写、输入法）后再试").arg(file_path));
    } else if (!doc) {
        failure = Failure(Text::tr("无法打开“%1”：它不是PDF文件，或者文件已损坏").arg(file_path));
    } else if (page_num <= 0 || page_num > file_size(file_path).value_or(0)) {
        // MuPDF takes the count as the page tree states it: none, a negative
        // one, or more pages than the file has bytes mean a damaged tree.
        failure = no_readable_page(file_path);
        fz_drop_document(ctx, doc);
        doc = nullptr;
        page_num = 0;
    } else if (highest_page > page_num) {
        failure = Failure(Text::tr("PDF文件“%1”只有%2页，没有第%3页").arg(file_path).arg(page_num).arg(highest_page));
    } else if (take_folder) {
        // Only a PDF that opened gets its folder: a refused one leaves nothing behind.
        failure = folder.open(output, JobKind::Convert, file_path);
    }
}

namespace {

ConvertSettings with_output(ConvertSettings settings, const OutputPlace &output)
{
    if (settings.output.empty())
        settings.output = output;
    return settings;
}

}  // namespace

Pdf2Png::Pdf2Png(PdfInit &pdf_init, const ConvertSettings &settings)
    : settings(with_output(settings, pdf_init.output)),
      output_dir(this->settings.output.path()),
      cookies(std::make_unique<PageCookies>()),
      file_path(pdf_init.file_path),
      ctx(pdf_init.ctx),
      doc(pdf_init.doc),
      page_num(pdf_init.page_num),
      open_failure(pdf_init.failure),
      password(pdf_init.password)
{
    // The folder the PdfInit took is this job's only where both name the same place.
    if (pdf_init.folder.is_open() && same_folder(pdf_init.folder.path(), output_dir))
        folder = std::move(pdf_init.folder);
    pdf_init.ctx = nullptr;
    pdf_init.doc = nullptr;
}

Pdf2Png::~Pdf2Png()
{
    if (isRunning()) {
        stop();
        wait();
    }
    if (ctx) {
        fz_drop_document(ctx, doc);
        drop_pdf_context(ctx);
    }
}

void Pdf2Png::interrupt()
{
    cookies->stop();
}

void Pdf2Png::run()
{
    if (open_failure || !ctx || !doc) {
        fail(open_failure ? open_failure : Failure(Text::tr("PDF文件“%1”没有打开").arg(file_path)));
        return;
    }
    if (page_num <= 0) {
        fail(no_readable_page(file_path));
        return;
    }
    // Held by this run only: the worker outlives it as the window's handle.
    OutputFolder held = std::move(folder);
    if (!held.is_open()) {
        if (Failure refusal = held.open(settings.output, JobKind::Convert, file_path)) {
            fail(refusal);
            return;
        }
    }
    held.remove_leftovers();
    std::vector<int> chosen = settings.pages;
    if (chosen.empty())
        for (int index = 0; index < page_num; ++index)
            chosen.push_back(index);
    const int count = int(chosen.size());
    const int threads = std::max(1, std::min(count, settings.render_threads > 0 ? settings.render_threads : QThread::idealThreadCount()));
    // Reports go out in page order, each as soon as the pages before it are
    // written; no thread runs far ahead of them, so little waits here.
    PageFailures failures;
    failures.extension = settings.format.jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
    bool broken_off = false;
    PagePipeline pipeline(count, 2 * threads + 2, [this] { return stop_requested(); },
                          [&](int item, Failure &&fault) {
                              if (fault && stop_requested()) {
                                  broken_off = true;  // neither written nor a fault
                                  return;
                              }
                              if (fault)
                                  failures.add(chosen[size_t(item)], fault);
                              else
                                  Q_EMIT file_written(
                                      output_file_name(held.path(), chosen[size_t(item)], failures.extension));
                              Q_EMIT trigger(item, count);
                          });
    set_pdf_budget(ctx, settings.page_memory);
    const PageRun run {pipeline, held, settings.band_bytes, *cookies, settings.format, chosen};
    pipeline.run(threads, [&](int thread) {
        if (thread == 0)
            render_pages(run, ctx, doc);
        else
            render_pages_apart(run, file_path, password, page_num, settings.page_memory);
    });
    // What the pages left in the store is not needed until the next job.
    fz_empty_store(ctx);

    // Only after a full run of every page are the pages this run did not
    // write again stale: beyond this PDF's last one, or in the other format.
    const bool complete = failures.count == 0 && !broken_off && pipeline.complete();
    const QByteArray written = failures.extension.toLatin1();
    const Failure stale = complete && settings.pages.empty()
                              ? held.remove_recorded([&](const QByteArray &name) {
                                    long long index = 0;
                                    return is_page_file_name(name, written.constData(), &index)
                                               ? index >= page_num
                                               : is_page_file_name(name);
                                })
                              : Failure();
    if (failures.count > 0) {
        fail(Failure(failures.text(output_dir, count)));
        return;
    }
    if (!complete)
        return;  // stopped: the folder keeps what it had
    if (stale) {
        fail(stale);
        return;
    }
    print_line(QStringLiteral("图片导出成功"));
}
