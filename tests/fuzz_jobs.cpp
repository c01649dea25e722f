// Hostile input for the real jobs: damaged copies of small fixtures go to
// lumarel-bench (beside this program), one child process a run. An exit code
// of 0 or 1 (a failure reported as data) is fine; a signal, a sanitizer
// report, any other exit code, a hang or a memory peak past the budget is a
// fault, and its input is kept so that it can be replayed.
//   fuzz_jobs [RUNS [SEED [KEEP_DIR]]]       RUNS runs, run i from seed SEED + i
//   fuzz_jobs --replay CASES_DIR [KEEP_DIR]  every case once
//   fuzz_jobs --seeds DIR                    writes the undamaged fixtures
// A kept case is a folder with its input (in.pdf or pages/) and a file `cmd`:
// the bench arguments with the input last; lines starting with # are notes.
// `window FOLDER` starts the window program offscreen in FOLDER instead (a
// working folder with a hostile data.json), which reports its windows and ends.
// FUZZ_VERBOSE=1 prints one line a run: job, exit code, time, standard error.
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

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

struct Rng {
    std::uint64_t state;
    std::uint64_t next()  // splitmix64
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class List>
    auto pick(const List &list) { return list.at(below(int(list.size()))); }
};

// ---------------------------------------------------------------- mutations

const QList<QByteArray> kAbsurd = {"-1", "0", "1", "2147483647", "-2147483648", "4294967296", "14401",
                                   "40000", "-40000", "99999999999999999999", "0.00001"};

void flip_bytes(Rng &rng, QByteArray &data)
{
    for (int n = 1 + rng.below(8); n > 0 && !data.isEmpty(); --n) {
        const int at = rng.below(data.size());
        data[at] = rng.chance(50) ? char(data[at] ^ (1 << rng.below(8))) : char(rng.below(256));
    }
}

void truncate(Rng &rng, QByteArray &data) { data.truncate(rng.below(data.size())); }

// Copies or removes one of the ranges [start, end).
void dup_or_delete(Rng &rng, QByteArray &data, const std::vector<std::pair<int, int>> &ranges,
                   const std::vector<int> &boundaries)
{
    if (ranges.empty())
        return flip_bytes(rng, data);
    const auto [start, end] = rng.pick(ranges);
    if (rng.chance(50))
        data.remove(start, end - start);
    else
        data.insert(boundaries.empty() ? start : rng.pick(boundaries), data.mid(start, end - start));
}

std::vector<std::pair<int, int>> matches(const QByteArray &data, const QRegularExpression &pattern)
{
    std::vector<std::pair<int, int>> found;
    // Latin-1 keeps one character per byte, so offsets carry over.
    auto it = pattern.globalMatch(QString::fromLatin1(data));
    while (it.hasNext()) {
        const auto match = it.next();
        found.emplace_back(match.capturedStart(1), match.capturedEnd(1));
    }
    return found;
}

void mutate_pdf(Rng &rng, QByteArray &data)
{
    static const QRegularExpression line(QStringLiteral("([^\\n]*\\n)"));
    static const QRegularExpression object(QStringLiteral("(\\d+ \\d+ obj\\b.*?endobj\\s)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression number(
        QStringLiteral("/(?:Count|Length|Size|Rotate)\\s+(-?\\d+)|/MediaBox\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression box_number(QStringLiteral("(-?[\\d.]+)"));
    switch (rng.below(7)) {
    case 0: return flip_bytes(rng, data);
    case 1: return truncate(rng, data);
    case 2:
    case 3: {
        std::vector<int> starts;
        for (const auto &range : matches(data, line))
            starts.push_back(range.first);
        return dup_or_delete(rng, data, matches(data, rng.chance(50) ? line : object), starts);
    }
    default: {
        // An absurd page count, page size, rotation or stream length.
        std::vector<std::pair<int, int>> numbers;
        auto it = number.globalMatch(QString::fromLatin1(data));
        while (it.hasNext()) {
            const auto match = it.next();
            if (match.capturedStart(1) >= 0)
                numbers.emplace_back(match.capturedStart(1), match.capturedEnd(1));
            else  // each of the box's four numbers
                for (const auto &[start, end] : matches(match.captured(2).toLatin1(), box_number))
                    numbers.emplace_back(match.capturedStart(2) + start, match.capturedStart(2) + end);
        }
        if (numbers.empty())
            return flip_bytes(rng, data);
        const auto [start, end] = rng.pick(numbers);
        data.replace(start, end - start, rng.pick(kAbsurd));
    }
    }
}

quint32 read_u32(const QByteArray &data, int at)
{
    return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16 | quint32(quint8(data[at + 2])) << 8
        | quint8(data[at + 3]);
}

void write_u32(QByteArray &data, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (24 - 8 * i));
}

// The chunks of a PNG as [start, end) byte ranges, as far as they parse.
std::vector<std::pair<int, int>> png_chunks(const QByteArray &data)
{
    std::vector<std::pair<int, int>> chunks;
    for (int at = 8; at + 12 <= data.size();) {
        const quint32 length = read_u32(data, at);
        if (length > quint32(data.size() - at - 12))
            break;
        chunks.emplace_back(at, at + 12 + int(length));
        at += 12 + int(length);
    }
    return chunks;
}

void fix_png_crcs(QByteArray &data)
{
    for (const auto &[start, end] : png_chunks(data)) {
        const auto *bytes = reinterpret_cast<const Bytef *>(data.constData() + start + 4);
        write_u32(data, end - 4, quint32(crc32(0, bytes, uInt(end - start - 8))));
    }
}

void mutate_png(Rng &rng, QByteArray &data)
{
    if (rng.chance(4)) {
        // Another format under the PNG name, declaring a huge picture.
        static const QList<QByteArray> foreign = {
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"><rect width=\"9\" height=\"9\"/></svg>",
            QByteArray("P5\n100000 100000\n255\n") + QByteArray(64, '\x80')};
        data = rng.pick(foreign);
        return;
    }
    const auto chunks = png_chunks(data);
    std::vector<int> boundaries;
    for (const auto &chunk : chunks)
        boundaries.push_back(chunk.first);
    switch (rng.below(7)) {
    case 6: {
        // A header promising a huge image over the same few bytes of pixels,
        // with valid checksums, so that only its sizes give it away.
        if (data.size() < 33 || data.mid(12, 4) != "IHDR")
            return flip_bytes(rng, data);
        static const std::vector<quint32> huge = {30000, 65535, 100000, 1000000, 10000000, 0x7fffffff};
        static const std::vector<std::pair<int, int>> formats = {{16, 6}, {8, 2}, {8, 6}, {1, 0}, {16, 0}, {8, 3}};
        write_u32(data, 16, rng.chance(30) ? rng.below(4096) + 1 : rng.pick(huge));
        write_u32(data, 20, rng.chance(30) ? rng.below(4096) + 1 : rng.pick(huge));
        if (rng.chance(50)) {
            const auto [depth, colour] = rng.pick(formats);
            data[24] = char(depth);
            data[25] = char(colour);
        }
        data[28] = char(rng.chance(60) ? 1 : 0);
        fix_png_crcs(data);
        return;
    }
    case 0: return truncate(rng, data);
    case 1:
        // Most damage in a real file keeps the checksums whole, so libpng reads on.
        flip_bytes(rng, data);
        if (rng.chance(70))
            fix_png_crcs(data);
        return;
    case 2:
    case 3: return dup_or_delete(rng, data, chunks, boundaries);
    default:
        if (data.size() < 33 || data.mid(12, 4) != "IHDR")
            return flip_bytes(rng, data);
        // IHDR: width, height, bit depth, colour type, compression, filter, interlace.
        static const std::vector<quint32> sides = {0, 1, 65535, 100000, 1000000, 0x7fffffff, 0x80000000, 0xffffffff};
        static const std::vector<int> small = {0, 1, 2, 3, 4, 6, 7, 8, 16, 255};
        const int field = rng.below(5);
        if (field < 2)
            write_u32(data, 16 + 4 * field, rng.pick(sides));
        else
            data[24 + rng.below(5)] = char(rng.pick(small));
        fix_png_crcs(data);
    }
}

void mutate_jpeg(Rng &rng, QByteArray &data)
{
    switch (rng.below(4)) {
    case 0: return truncate(rng, data);
    case 1: return flip_bytes(rng, data);
    case 2: {
        const int start = rng.below(data.size()), length = rng.below(std::min<int>(512, data.size() - start) + 1);
        return dup_or_delete(rng, data, {{start, start + length}}, {rng.below(data.size())});
    }
    default: {
        // Frame header (SOF0 or SOF2): FF Cx, length, precision, height, width.
        int at = data.indexOf("\xff\xc0");
        if (at < 0)
            at = data.indexOf("\xff\xc2");
        if (at < 0 || at + 9 > data.size())
            return flip_bytes(rng, data);
        static const std::vector<int> sides = {0, 1, 16, 65500, 65535};
        const int side = rng.pick(sides);
        const int field = at + 5 + 2 * rng.below(2);
        data[field] = char(side >> 8);
        data[field + 1] = char(side);
    }
    }
}

// ---------------------------------------------------------------- fixtures

struct Seeds {
    QStringList pdfs;          // files
    QStringList png_folders;   // folders of page_N.png, a JPEG among the mixed ones
    QString jpeg_folder;       // page_N.jpg
};

Seeds make_seeds(const QString &dir)
{
    Seeds seeds;
    QDir().mkpath(dir);
    const auto pdf = [&](const QString &name, const std::vector<std::pair<int, int>> &sizes, const QString &password = {}) {
        make_pdf(dir + QLatin1Char('/') + name, sizes, password);
        seeds.pdfs << dir + QLatin1Char('/') + name;
    };
    pdf(QStringLiteral("pages.pdf"), {{120, 160}, {160, 120}, {90, 90}});
    pdf(QStringLiteral("one.pdf"), {{200, 280}});
    pdf(QStringLiteral("same.pdf"), {{100, 140}, {100, 140}, {100, 140}, {100, 140}});
    pdf(QStringLiteral("locked.pdf"), {{120, 160}, {120, 160}}, QStringLiteral("secret"));

    const auto folder = [&](const QString &name) {
        const QString path = dir + QLatin1Char('/') + name;
        QDir().mkpath(path);
        seeds.png_folders << path;
        return path;
    };
    make_pages(folder(QStringLiteral("grey")), 4, 40, 56, 1);
    make_pages(folder(QStringLiteral("rgb")), 4, 40, 56, 3);
    make_pages(folder(QStringLiteral("rgba")), 4, 40, 56, 4);
    const QString deep = folder(QStringLiteral("deep"));
    for (int i = 0; i < 4; ++i)
        make_image16(deep + QStringLiteral("/page_%1.png").arg(i), 40, 56, i % 2 ? 3 : 1, 5000 + 12000 * i);
    // Every pixel mode and size in one folder.
    const QString mixed = folder(QStringLiteral("mixed"));
    make_image(mixed + QStringLiteral("/page_0.png"), 40, 56, 1);
    make_image(mixed + QStringLiteral("/page_1.png"), 56, 40, 2);
    make_image(mixed + QStringLiteral("/page_2.png"), 30, 30, 4);
    make_image16(mixed + QStringLiteral("/page_3.png"), 40, 56, 4, 30000);
    make_image(mixed + QStringLiteral("/page_4.jpg"), 48, 40, 3, 90);

    seeds.jpeg_folder = dir + QStringLiteral("/jpeg");
    QDir().mkpath(seeds.jpeg_folder);
    for (int i = 0; i < 4; ++i)
        make_image(seeds.jpeg_folder + QStringLiteral("/page_%1.jpg").arg(i), 64, 48, i % 2 ? 1 : 3, 40 + 50 * i);
    return seeds;
}

// A kept case names a link to a device as "NAME.dev-zero": a real link in the
// tree would hang anything that reads the source folder (grep, editors).
const QString kDevZeroMark = QStringLiteral(".dev-zero");

bool copy_tree(const QString &from, const QString &to)
{
    if (QFileInfo(from).isSymLink())
        return QFile::link(QFileInfo(from).symLinkTarget(), to);
    if (from.endsWith(kDevZeroMark))
        return QFile::link(QStringLiteral("/dev/zero"), to.left(to.size() - kDevZeroMark.size()));
    if (QFileInfo(from).isFile())
        return QFile::copy(from, to);
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!copy_tree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    return true;
}

// ---------------------------------------------------------------- one run

// Makes the damaged input for seed in folder `run`; gives the bench arguments,
// the input (relative to `run`) last.
QStringList make_case(std::uint64_t seed, const Seeds &seeds, const QString &run)
{
    Rng rng {seed};
    const int job = rng.below(6);
    if (job < 2) {
        QByteArray data = read_bytes(rng.pick(seeds.pdfs));
        for (int n = 1 + rng.below(3); n > 0; --n)
            mutate_pdf(rng, data);
        write_bytes(run + QStringLiteral("/in.pdf"), data);
        return {QStringLiteral("convert"), QStringLiteral("in.pdf")};
    }
    const bool compress = job == 5;
    const QString from = rng.chance(compress ? 30 : 20) ? seeds.jpeg_folder : rng.pick(seeds.png_folders);
    const QString pages = run + QStringLiteral("/pages");
    copy_tree(from, pages);
    const QStringList names = QDir(pages).entryList(QDir::Files, QDir::Name);
    for (int n = 1 + rng.below(2); n > 0; --n) {
        const QString path = pages + QLatin1Char('/') + rng.pick(names);
        QByteArray data = read_bytes(path);
        for (int k = 1 + rng.below(2); k > 0; --k)
            path.endsWith(QLatin1String(".jpg")) ? mutate_jpeg(rng, data) : mutate_png(rng, data);
        write_bytes(path, data);
    }
    if (rng.chance(3)) {
        // A page that never ends.
        const QString path = pages + QLatin1Char('/') + rng.pick(names);
        QFile::remove(path);
        QFile::link(QStringLiteral("/dev/zero"), path);
    }
    const auto number = [&](int low, int high) { return QString::number(low + rng.below(high - low + 1)); };
    QStringList args;
    if (job == 2)
        args << QStringLiteral("long");
    else if (job == 3)
        args << QStringLiteral("column") << number(1, int(names.size()));
    else if (job == 4)
        args << QStringLiteral("grid") << number(1, 3) << number(1, 3) << rng.pick(QStringList {"0", "3", "17"});
    else
        args << QStringLiteral("compress") << rng.pick(QStringList {QStringLiteral("普通"), "720p", "1080p"})
             << rng.pick(QStringList {"png", "jpg"}) << rng.pick(QStringList {"1", "50", "92", "100"});
    return args << QStringLiteral("pages");
}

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
