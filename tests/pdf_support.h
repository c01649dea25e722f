#pragma once
// What the PDF conversion tests share: converting as the program does and
// reading the page files it left.
#include "folder_listing.h"
#include "prepare_job.h"
#include "support.h"
#include "tool.h"

#include <QtTest>
#include <utility>
#include <vector>

using Sizes = std::vector<std::pair<int, int>>;
using Pairs = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(Sizes)

inline QString page_file(const QString &folder, int index)
{
    return folder + QStringLiteral("/page_%1.png").arg(index);
}

inline QStringList sorted_entries(const QString &folder)
{
    QStringList names = list_folder(folder).value_or(QStringList());
    names.sort();
    return names;
}

// The conversion of pdf, as the window asks for it.
inline JobRequest conversion_of(const QString &pdf)
{
    JobRequest request;
    request.kind = JobKind::Convert;
    request.input = pdf;
    return request;
}

// A PDF the test made, opened; none when it cannot be.
inline PdfDocument opened_pdf(const QString &pdf)
{
    Result<PdfDocument> opened = PdfDocument::open(pdf);
    return std::move(opened.value);
}

// What one finished conversion left behind.
struct Run {
    Pairs reports;
    QStringList printed;
    QString failure;
};

// Converts in a started thread, as the program does, and waits for the end.
// band_bytes 0 keeps the worker's own band size.
inline Run convert(const QString &pdf, int threads = 0, long long band_bytes = 0)
{
    JobRequest request = conversion_of(pdf);
    request.threads = threads;
    if (band_bytes > 0)
        request.band_bytes = band_bytes;
    Result<Job> job = prepare(request);
    Run run;
    if (!job) {
        run.failure = job.failure.reason();
        return run;
    }
    Worker &worker = *job.value.worker;
    QObject::connect(&worker, &Worker::trigger, [&run](int index, int count) { run.reports.append({index, count}); });
    StdoutCapture capture;
    worker.start();
    worker.wait();
    run.printed = capture.lines();
    run.failure = worker.failure_reason();
    // Every page file a run wrote must pass the strict readers, whatever the test looks at.
    if (run.failure.isEmpty() && !run.reports.isEmpty()) {
        QStringList written;
        for (const auto &report : run.reports)
            written << page_file(job.value.output_dir, report.first);
        const QString problems = png_problems(written);
        if (!problems.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("page files fail a strict reader:\n") + problems), __FILE__, __LINE__);
    }
    return run;
}

inline Pairs pairs_for(int count)
{
    Pairs pairs;
    for (int i = 0; i < count; ++i)
        pairs.append({i, count});
    return pairs;
}
