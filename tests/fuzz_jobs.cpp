// Hostile input for the real jobs: damaged copies of small fixtures go to
// lumarel-bench (beside this program), one child process a run. An exit code
// of 0 or 1 (a failure reported as data) is fine; a signal, a sanitizer
// report, any other exit code, a hang or a memory peak past the budget is a
// fault, and its input is kept so that it can be replayed.
//   fuzz_jobs [RUNS [SEED [KEEP_DIR]]]       RUNS runs, run i from seed SEED + i
//   fuzz_jobs --replay CASES_DIR [KEEP_DIR]  every case once
//   fuzz_jobs --seeds DIR                    writes the undamaged fixtures
//   fuzz_jobs --deflate RUNS SEED            our deflate in this process, no jobs
// A kept case is a folder with its input (in.pdf or pages/) and a file `cmd`:
// the bench arguments with the input last; lines starting with # are notes.
// `window FOLDER` starts the window program offscreen in FOLDER instead (a
// working folder with a hostile data.json), which reports its windows and ends.
// FUZZ_VERBOSE=1 prints one line a run: job, exit code, time, standard error.
#include "fuzz_inputs.h"
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kTimeLimitMs = 30000;
constexpr long kMemoryBudgetMb = 2048;  // peak resident size of one job
// RLIMIT_AS would break AddressSanitizer's shadow memory: there the sanitizer
// itself refuses huge blocks and stops a process that grows too far.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
constexpr rlim_t kAddressLimit = rlim_t(6) << 30;

// ---------------------------------------------------------------- one run

struct Outcome {
    QString fault;  // empty when the job ended as it may
    QString err;    // what it wrote to standard error
    int code = 0;
    qint64 ms = 0;
};

// The window program beside this one.
QString window_program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel"); }

// Runs the bench on the input in folder `run`; a job `window FOLDER` starts
// the window program in run/FOLDER, offscreen, reporting its windows.
Outcome run_job(const QString &bench, const QStringList &job, const QString &run)
{
    const bool window = job.size() == 2 && job[0] == QLatin1String("window");
    std::vector<QByteArray> args {QFile::encodeName(window ? window_program() : bench)};
    for (int i = 0; i < job.size() && !window; ++i)
        args.push_back(QFile::encodeName(i + 1 == job.size() ? run + QLatin1Char('/') + job[i] : job[i]));
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray err_path = QFile::encodeName(run + QStringLiteral("/.stderr"));
    const QByteArray run_dir = QFile::encodeName(window ? run + QLatin1Char('/') + job[1] : run);
    const QByteArray home = QFile::encodeName(run);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // In its own group the job would outlive a campaign that is stopped.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        const rlimit no_core {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (!kAsan) {
            const rlimit space {kAddressLimit, kAddressLimit};
            setrlimit(RLIMIT_AS, &space);
        }
        if (window) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("LUMAREL_REPORT_WINDOWS", "1", 1);
            setenv("HOME", home.constData(), 1);
            unsetenv("XDG_DATA_HOME");
        }
        const int null = open("/dev/null", O_RDWR);
        const int err = open(err_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || err < 0 || chdir(run_dir.constData()) != 0)
            _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome out;
    if (pid < 0) {
        out.fault = QStringLiteral("cannot start %1").arg(bench);
        return out;
    }
    setpgid(pid, pid);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    rusage usage {};
    bool hung = false;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (timer.elapsed() > kTimeLimitMs) {
            hung = true;
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        usleep(5000);
    }
    out.err = QString::fromUtf8(read_bytes(QString::fromUtf8(err_path)));
    QFile::remove(QString::fromUtf8(err_path));
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.ms = timer.elapsed();

    bool report = false;
    for (const char *mark : {"ERROR: AddressSanitizer", "AddressSanitizer: hard rss limit", "ERROR: LeakSanitizer",
                             "runtime error:", "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"})
        report = report || out.err.contains(QLatin1String(mark));
    if (hung)
        out.fault = QStringLiteral("no end within %1 s").arg(kTimeLimitMs / 1000);
    else if (report)
        out.fault = QStringLiteral("sanitizer report");
    else if (WIFSIGNALED(status))
        out.fault = QStringLiteral("killed by signal %1 (%2)").arg(WTERMSIG(status)).arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    else if (out.code > 1)
        out.fault = QStringLiteral("exit code %1").arg(out.code);
    else if (usage.ru_maxrss / 1024 > kMemoryBudgetMb)
        out.fault = QStringLiteral("peak memory %1 MB").arg(usage.ru_maxrss / 1024);
    return out;
}

// Prints a fault and the command line that shows it again on the input kept in `kept`.
void report(const QString &what, const Outcome &out, const QString &bench, QStringList job, const QString &kept,
            const QString &again)
{
    job.last() = kept + QLatin1Char('/') + job.last();
    std::printf("FAULT %s: %s\n  run:    %s %s\n  again:  %s\n  stderr:\n", qPrintable(what), qPrintable(out.fault),
                qPrintable(bench), qPrintable(job.join(QLatin1Char(' '))), qPrintable(again));
    for (const QString &line : out.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, 20))
        std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
}

int replay(const QString &bench, const QString &cases, const QString &keep)
{
    QTemporaryDir temp;
    int faults = 0, count = 0;
    for (const QString &name : QDir(cases).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString source = cases + QLatin1Char('/') + name;
        QStringList job;
        for (const QString &line : QString::fromUtf8(read_bytes(source + QStringLiteral("/cmd"))).split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty())
                job = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString run = temp.filePath(name);
        if (job.isEmpty() || !copy_tree(source, run)) {
            std::printf("FAULT %s: no readable case in %s\n", qPrintable(name), qPrintable(source));
            ++faults;
            continue;
        }
        const Outcome out = run_job(bench, job, run);
        ++count;
        if (!out.fault.isEmpty()) {
            ++faults;
            const QString kept = QDir(keep).absoluteFilePath(name);
            QDir(kept).removeRecursively();
            copy_tree(source, kept);
            report(name, out, bench, job, kept,
                   QStringLiteral("%1 --replay %2").arg(QCoreApplication::applicationFilePath(), cases));
        }
        QDir(run).removeRecursively();
    }
    std::printf("%d cases replayed, %d faults\n", count, faults);
    return faults ? 1 : 0;
}

// Settings files nested far deeper than any the program writes, read by the
// real window program at its start: a parser that recurses once a level
// must not take it down.
int settings_faults(const QString &bench, const QString &keep, QTemporaryDir &temp)
{
    constexpr int kDepth = 100000;
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("settings-deep-arrays"), QByteArray(kDepth, '[') + QByteArray(kDepth, ']')},
        {QStringLiteral("settings-deep-objects"),
         QByteArray("{\"a\":").repeated(kDepth) + "1" + QByteArray(kDepth, '}')},
        {QStringLiteral("settings-deep-unclosed"), QByteArray("{\"a\":[").repeated(kDepth)},
        {QStringLiteral("settings-deep-value"), "{\"x\":" + QByteArray(kDepth, '[') + QByteArray(kDepth, ']') + "}"},
    };
    int faults = 0;
    for (const auto &[name, json] : files) {
        const QString run = temp.filePath(name);
        QDir().mkpath(run + QStringLiteral("/work"));
        write_bytes(run + QStringLiteral("/work/data.json"), json);
        const QStringList job {QStringLiteral("window"), QStringLiteral("work")};
        const Outcome out = run_job(bench, job, run);
        if (!out.fault.isEmpty()) {
            ++faults;
            const QString kept = QDir(keep).absoluteFilePath(name);
            QDir(kept).removeRecursively();
            QDir().mkpath(kept);
            copy_tree(run + QStringLiteral("/work"), kept + QStringLiteral("/work"));
            write_bytes(kept + QStringLiteral("/cmd"),
                        QStringLiteral("# %1: %2\n%3\n").arg(name, out.fault, job.join(QLatin1Char(' '))).toUtf8());
            report(name, out, window_program(), job, kept,
                   QStringLiteral("%1 --replay %2").arg(QCoreApplication::applicationFilePath(), keep));
        }
        QDir(run).removeRecursively();
    }
    return faults;
}

int fuzz(const QString &bench, int runs, std::uint64_t seed, const QString &keep)
{
    const bool verbose = qEnvironmentVariableIsSet("FUZZ_VERBOSE");
    QTemporaryDir temp;
    const Seeds seeds = make_seeds(temp.filePath(QStringLiteral("seeds")));
    int faults = settings_faults(bench, keep, temp), failed_as_data = 0;
    for (int i = 0; i < runs; ++i) {
        const std::uint64_t run_seed = seed + std::uint64_t(i);
        const QString run = temp.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        const QStringList job = make_case(run_seed, seeds, run);
        const Outcome out = run_job(bench, job, run);
        failed_as_data += out.code == 1;
        if (verbose)
            std::printf("seed %llu: %s -> %d in %lld ms %s\n", static_cast<unsigned long long>(run_seed),
                        qPrintable(job.join(QLatin1Char(' '))), out.code, static_cast<long long>(out.ms),
                        qPrintable(out.err.simplified().left(150)));
        if (!out.fault.isEmpty()) {
            ++faults;
            const QString kept = QDir(keep).absoluteFilePath(QString::number(run_seed));
            QDir(kept).removeRecursively();
            QDir().mkpath(kept);
            copy_tree(run + QLatin1Char('/') + job.last(), kept + QLatin1Char('/') + job.last());
            write_bytes(kept + QStringLiteral("/cmd"),
                        QStringLiteral("# seed %1: %2\n%3\n").arg(run_seed).arg(out.fault, job.join(QLatin1Char(' '))).toUtf8());
            report(QStringLiteral("seed %1").arg(run_seed), out, bench, job, kept,
                   QStringLiteral("%1 1 %2 %3").arg(QCoreApplication::applicationFilePath()).arg(run_seed).arg(keep));
        }
        QDir(run).removeRecursively();
    }
    std::printf("%d runs from seed %llu: %d faults, %d failures reported as data\n", runs,
                static_cast<unsigned long long>(seed), faults, failed_as_data);
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString bench = QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel-bench");
    if (args.size() == 3 && args[0] == QLatin1String("--deflate"))
        return fuzz_deflate(args[1].toInt(), args[2].toULongLong());
    if (kAsan) {
        // The children inherit these. Leak checks are off unless the caller asks
        // (glib's caches are not leaks); a huge block is refused as a failed
        // allocation, and a process that grows past the budget anyway is stopped
        // with a report.
        const QByteArray options = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", "detect_leaks=0:" + options + ":allocator_may_return_null=1:max_allocation_size_mb="
                    + QByteArray::number(qlonglong(2 * kMemoryBudgetMb))
                    + ":hard_rss_limit_mb=" + QByteArray::number(qlonglong(kMemoryBudgetMb + 1024)));
    }
    if (!QFileInfo(bench).isExecutable()) {
        std::fprintf(stderr, "fuzz_jobs: no lumarel-bench beside this program (%s)\n", qPrintable(bench));
        return 2;
    }
    const auto keep_dir = [&](int at) { return QDir(args.size() > at ? args[at] : QStringLiteral("fuzz-found")).absolutePath(); };
    if (args.size() >= 2 && args.size() <= 3 && args[0] == QLatin1String("--replay"))
        return replay(bench, QDir(args[1]).absolutePath(), keep_dir(2));
    if (args.size() == 2 && args[0] == QLatin1String("--seeds")) {
        make_seeds(QDir(args[1]).absolutePath());
        return 0;
    }
    bool runs_ok = true, seed_ok = true;
    const int runs = args.size() > 0 ? args[0].toInt(&runs_ok) : 200;
    const std::uint64_t seed = args.size() > 1 ? args[1].toULongLong(&seed_ok) : 1;
    if (!runs_ok || !seed_ok || runs < 0 || args.size() > 3) {
        std::fprintf(stderr, "usage: fuzz_jobs [RUNS [SEED [KEEP_DIR]]] | --replay CASES_DIR [KEEP_DIR] | --seeds DIR\n");
        return 2;
    }
    return fuzz(bench, runs, seed, keep_dir(2));
}
