#include "pdf_pages.h"

#include "ordered_pipeline.h"
#include "output_names.h"
#include "pdf_context.h"
#include "pdf_page_writer.h"
#include "diagnostics.h"
#include "text.h"

#include <QStringList>
#include <QThread>
#include <algorithm>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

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

// A further rendering thread with its own copy of the document. If it
// cannot open the file the other threads render its share.
void render_pages_apart(const PageRun &run, const PdfDocument &pdf, size_t page_memory)
{
    const Result<PdfDocument> copy = pdf.open_again(page_memory);
    if (copy)
        render_pages(run, copy.value.context(), copy.value.document());
}

}  // namespace

namespace {

ConvertSettings with_output(ConvertSettings settings, const QString &pdf)
{
    if (settings.output.empty())
        settings.output = output_place(pdf, true, kPageImageFolder);
    return settings;
}

}  // namespace

Pdf2Png::Pdf2Png(PdfDocument document, const ConvertSettings &settings)
    : settings(with_output(settings, document.path())),
      output_dir(this->settings.output.path()),
      cookies(std::make_unique<PageCookies>()),
      document(std::move(document))
{
}

Pdf2Png::~Pdf2Png()
{
    if (isRunning()) {
        stop();
        wait();
    }
}

void Pdf2Png::interrupt()
{
    cookies->stop();
}

void Pdf2Png::run()
{
    if (!document) {
        fail(Failure(Text::tr("PDF文件“%1”没有打开").arg(document.path())));
        return;
    }
    const QString &file_path = document.path();
    const int page_num = document.page_count();
    // Held by this run only: the worker outlives it as the window's handle.
    OutputFolder held;
    if (Failure refusal = held.open(settings.output, JobKind::Convert, file_path)) {
        fail(refusal);
        return;
    }
    held.remove_leftovers();
    std::vector<int> chosen = settings.pages;
    if (chosen.empty())
        for (int index = 0; index < page_num; ++index)
            chosen.push_back(index);
    const int count = int(chosen.size());
    const int wanted = settings.render_threads > 0 ? settings.render_threads : QThread::idealThreadCount();
    const int threads = std::max(1, std::min(count, wanted));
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
    set_pdf_budget(document.context(), settings.page_memory);
    const PageRun run {pipeline, held, settings.band_bytes, *cookies, settings.format, chosen};
    pipeline.run(threads, [&](int thread) {
        if (thread == 0)
            render_pages(run, document.context(), document.document());
        else
            render_pages_apart(run, document, settings.page_memory);
    });
    // What the pages left in the store is not needed until the next job.
    fz_empty_store(document.context());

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
    diagnostic(QStringLiteral("图片导出成功"));
}
