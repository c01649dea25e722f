#pragma once
// What the PDF conversion tests share: converting as the program does and
// reading the page files it left.
#include "folder_listing.h"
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
    PdfInit init(pdf);
    Run run;
    if (init.failure) {
        run.failure = init.failure.reason();
        return run;
    }
    ConvertSettings settings;
    settings.render_threads = threads;
    if (band_bytes > 0)
        settings.band_bytes = band_bytes;
    Pdf2Png worker(init, settings);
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
            written << page_file(worker.output_dir, report.first);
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
