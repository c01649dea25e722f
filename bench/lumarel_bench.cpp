// Runs one real worker headless and reports its wall time and peak memory:
//   lumarel-bench convert FILE.pdf
//   lumarel-bench long DIR
//   lumarel-bench column N DIR
//   lumarel-bench grid ROWS COLS GAP DIR
//   lumarel-bench compress MODE TYPE QUALITY DIR
// Last line: JOB steps=N wall_ms=T peak_rss_kb=K
#include "folders.h"
#include "tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

static int usage()
{
    std::fprintf(stderr,
                 "usage: lumarel-bench convert FILE.pdf | long DIR | column N DIR |\n"
                 "       grid ROWS COLS GAP DIR | compress MODE TYPE QUALITY DIR\n");
    return 2;
}

static long long number(const QString &text)
{
    return to_whole_number(text).value_or(0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString job = args[0];
    const int n = args.size();

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Worker> worker;
    std::unique_ptr<PdfInit> pdf;
    if (job == QLatin1String("convert") && n == 2) {
        pdf = std::make_unique<PdfInit>(args[1]);
        if (!pdf->error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(pdf->error));
            return 1;
        }
        worker = std::make_unique<Pdf2Png>(*pdf);
    } else if (job == QLatin1String("long") && n == 2) {
        const auto names = list_folder(args[1]);
        worker = std::make_unique<GenLongPng>(names ? names->size() : 0, args[1],
                                              sibling_output_folder(args[1], kOneClickFolder));
    } else if (job == QLatin1String("column") && n == 3) {
        worker = std::make_unique<GenLongPng>(number(args[1]), args[2],
                                              sibling_output_folder(args[2], kColumnFolder));
    } else if (job == QLatin1String("grid") && n == 5) {
        worker = std::make_unique<GenLongPng2>(number(args[1]), number(args[2]), number(args[3]), args[4],
                                               sibling_output_folder(args[4], kGridFolder));
    } else if (job == QLatin1String("compress") && n == 5) {
        worker = std::make_unique<ZipPng>(args[1], args[2], number(args[3]), args[4]);
    } else {
        return usage();
    }

    int steps = 0;
    QObject::connect(worker.get(), &Worker::trigger, [&steps](int, int) { ++steps; });
    worker->run();
    const qint64 wall_ms = timer.elapsed();

    if (worker->has_failed()) {
        std::fprintf(stderr, "%s\n", qPrintable(worker->failure_reason()));
        return 1;
    }
    rusage usage_now {};
    getrusage(RUSAGE_SELF, &usage_now);
    std::printf("JOB steps=%d wall_ms=%lld peak_rss_kb=%ld\n", steps, static_cast<long long>(wall_ms),
                usage_now.ru_maxrss);
    return 0;
}
