#include "cli.h"

#include "cli_args.h"
#include "cli_progress.h"
#include "cli_text.h"
#include "compress_image.h"
#include "failure.h"
#include "image_files.h"
#include "job_checks.h"
#include "native_path.h"
#include "output_names.h"
#include "paths.h"
#include "prepare_job.h"
#include "text.h"
#include "tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#ifndef LUMAREL_VERSION
#define LUMAREL_VERSION "0"
#endif

namespace {

// ---------------------------------------------------------------- stop signals

// The handler only notes the signal and wakes the event loop through the
// pipe; the main thread asks the running worker to stop.
int stop_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int number)
{
    stop_signal = number;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_pipe[1], &byte, 1);
    errno = saved;
}

Failure catch_stop_signals()
{
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return Failure::from_errno(errno);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
        return Failure::from_errno(errno);
    return Failure();
}

// ---------------------------------------------------------------- output

// Standard output is a script's: the -v paths and the --stats lines only. The
// workers' diagnostic lines stay off here (core/diagnostics) unless
// QT_LOGGING_RULES asks for them, and then Qt writes them on standard error.

// A reason as indented lines under the line that names the input.
void print_reason(const QString &headline, const QString &reason)
{
    print_error_line(headline);
    for (const QString &line : reason.split(QLatin1Char('\n')))
        print_error_line(QStringLiteral("  ") + line);
}

// ---------------------------------------------------------------- jobs

// What keeps a locked PDF shut, in the command line's words.
Failure locked_refusal(const JobRequest &job)
{
    return Failure(job.password.isEmpty()
                       ? Text::tr("PDF文件“%1”设有密码：请用 --password 或 --password-file 给出密码")
                             .arg(job.input)
                       : Text::tr("PDF文件“%1”的密码不对，什么也没有生成。请检查密码（大小写、输入法）后再试")
                             .arg(job.input));
}

// What a stitch says once it is done: the outputs JPEG could not hold whole.
QString stitch_note(const Worker &worker)
{
    const auto *stitch = qobject_cast<const StitchJob *>(&worker);
    if (!stitch || stitch->result().cut_for_jpeg == 0)
        return QString();
    return Text::tr("%n 张图高于JPEG能存的 %1 像素，已各自切成几张，每张不超过 %1 像素高", nullptr,
                    int(stitch->result().cut_for_jpeg))
        .arg(kJpegMostSide);
}

// The job of one input: the request's checks, in the window's order, then the worker.
Result<Job> prepare_job(const CliRequest &request, const QString &path)
{
    JobRequest job = request.job;
    job.input = path;
    Result<Job> prepared = prepare(job);
    if (prepared.failure.is_locked())
        return locked_refusal(job);
    return prepared;
}

class Batch {
public:
    explicit Batch(const CliRequest &request)
        : request_(request),
          progress_(request.quiet ? Progress::Silent
                                  : isatty(STDERR_FILENO) ? Progress::Terminal : Progress::Lines)
    {
    }

    int run()
    {
        QSocketNotifier notifier(stop_pipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
            char bytes[16];
            while (read(stop_pipe[0], bytes, sizeof bytes) > 0) {
            }
            if (running_)
                running_->stop();
        });
        int started = 0;
        QString stopped;
        for (const QString &input : request_.inputs) {
            if (stop_signal)
                break;
            ++started;
            if (!run_input(input)) {
                stopped = input;
                break;
            }
        }
        const bool interrupted = stop_signal != 0;
        if (interrupted && !stopped.isEmpty())
            print_error_line(Text::tr("已停止：%1，已写下的文件都是完整的")
                                 .arg(stopped));
        print_summary(interrupted ? int(request_.inputs.size()) - started : 0, stopped.isEmpty() ? 0 : 1);
        if (interrupted)
            return kExitStopped;
        return failures_.empty() ? kExitDone : kExitFailed;
    }

private:
    // False when a stop signal ended the job.
    bool run_input(const QString &typed)
    {
        const QString path = absolute_path(pasted_path(typed, false));
        QElapsedTimer clock;
        clock.start();
        Result<Job> prepared = prepare_job(request_, path);
        if (prepared)
            prepared.failure = earlier_output(prepared.value.output_dir);
        if (prepared.failure) {
            fail(typed, prepared.failure.reason());
            return true;
        }
        Job &job = prepared.value;
        if (stop_signal)
            return false;
        outputs_.push_back({job.output_dir, typed});
        if (!job.note.isEmpty() && !request_.quiet)
            print_error_line(typed + QStringLiteral(": ") + job.note);

        progress_.begin(readable_text(typed));
        run_worker(*job.worker);
        progress_.end();
        if (stop_signal)
            return false;  // a stopped job reports nothing, as in the window
        if (job.worker->has_failed()) {
            fail(typed, job.worker->failure_reason());
            return true;
        }
        ++done_;
        const QString note = stitch_note(*job.worker);
        if (!note.isEmpty() && !request_.quiet)
            print_error_line(typed + QStringLiteral(": ") + note);
        if (request_.stats)
            print_stats(progress_.steps(), clock.elapsed());
        if (!request_.quiet)
            print_error_line(Text::tr("完成：%1 → %2（%n 个文件%3）", nullptr, progress_.steps())
                                 .arg(typed, job.output_dir, compression_note(*job.worker)));
        return true;
    }

    // What a compression did beyond its width mode, for the line that says it is done.
    static QString compression_note(const Worker &worker)
    {
        const auto *zip = qobject_cast<const ZipPng *>(&worker);
        QString note;
        if (zip && zip->refitted_images() > 0)
            note += Text::tr("；其中 %1 张降低了画质或缩小了尺寸，才不超过 %2")
                        .arg(zip->refitted_images())
                        .arg(byte_size_text(zip->most_bytes > 0 ? zip->most_bytes : kNormalMostBytes));
        if (zip && zip->kept_images() > 0)
            note += Text::tr("；%1 张重新编码反而更大，已照原样复制原图")
                        .arg(zip->kept_images());
        return note;
    }

    // The worker on its own thread; its reports and a stop signal arrive meanwhile.
    void run_worker(Worker &worker)
    {
        QEventLoop loop;
        QObject::connect(&worker, &Worker::trigger, &progress_, &Progress::step);
        // Queued to this thread as the progress is, so the paths keep their order.
        if (request_.verbose)
            // The exact bytes, so that a script can open what it reads.
            QObject::connect(&worker, &Worker::file_written, &progress_, [](const QString &path) {
                const QByteArray line = native_path(path) + '\n';
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                std::fflush(stdout);
            });
        QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        running_ = &worker;
        worker.start();
        loop.exec();
        worker.wait();
        running_ = nullptr;
    }

    // Two inputs of one run with the same output folder: the later job would
    // empty or overwrite what the earlier one made, and both would count as done.
    // Running it again on its own would replace the other's output just the
    // same, so the advice is a folder of its own.
    Failure earlier_output(const QString &output_dir) const
    {
        for (const auto &[folder, input] : outputs_) {
            if (!same_folder(folder, output_dir))
                continue;
            if (request_.job.output_base.isEmpty())
                return Failure(Text::tr("它的输出文件夹“%1”里已经是本次“%2”的结果，为免覆盖，已跳过。"
                                   "请用 -o DIR 让每个输入各有自己的输出文件夹（DIR/<输入的名字>）")
                                   .arg(output_dir, input));
            return Failure(Text::tr("它的输出文件夹“%1”里已经是本次同名输入“%2”的结果，为免覆盖，已跳过。"
                               "请把其中一个改名，或用另一个 -o DIR 再处理它")
                               .arg(output_dir, input));
        }
        return Failure();
    }

    void fail(const QString &input, const QString &reason)
    {
        failures_.push_back({input, reason});
        print_reason(Text::tr("失败：%1").arg(input), reason);
    }

    void print_stats(int steps, qint64 wall_ms)
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stdout, "JOB steps=%d wall_ms=%lld peak_rss_kb=%ld\n", steps, static_cast<long long>(wall_ms),
                     usage.ru_maxrss);
        std::fflush(stdout);
    }

    void print_summary(int not_started, int stopped)
    {
        if (request_.quiet)
            return;  // the failures were printed as they came
        QString line = Text::tr("汇总：%1 个完成，%2 个失败")
                           .arg(done_)
                           .arg(int(failures_.size()));
        if (stopped > 0)
            line += Text::tr("，%1 个被停止").arg(stopped);
        if (not_started > 0)
            line += Text::tr("，%1 个未开始").arg(not_started);
        print_error_line(line);
        // The reasons were printed as they came: here only which inputs, for a long run's end.
        if (failures_.size() > 1 || (failures_.size() == 1 && done_ > 0)) {
            QStringList inputs;
            for (const auto &failure : failures_)
                inputs << failure.first;
            print_error_line(Text::tr("失败：%1").arg(inputs.join(QStringLiteral(", "))));
        }
    }

    const CliRequest &request_;
    Progress progress_;
    Worker *running_ = nullptr;
    int done_ = 0;
    std::vector<std::pair<QString, QString>> outputs_;   // output folder, input, of every job started
    std::vector<std::pair<QString, QString>> failures_;  // input, reason
};

// The first line of the file named, or of standard input for "-", without
// its line end. Only a line of text is a password: a device or a binary
// file must not become one silently.
Result<QString> read_password_file(const QString &name)
{
    constexpr qint64 kLongest = 4096;  // far beyond any password
    QFile file;
    const int fd = name == QLatin1String("-") ? -1 : ::open(native_path(name).constData(), O_RDONLY | O_CLOEXEC);
    const bool opened = name == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened)
        return Failure(Text::tr("无法读取密码文件“%1”").arg(name));
    QByteArray line = file.readLine(kLongest + 2);
    if (line.contains('\0'))
        return Failure(Text::tr("密码文件“%1”里有空字符，不是文本：请给出第一行是密码的文本文件").arg(name));
    if (line.size() > kLongest && !line.endsWith('\n'))
        return Failure(Text::tr("密码文件“%1”的第一行超过 %2 字节，不像是密码：请给出第一行是密码的文本文件")
                           .arg(name)
                           .arg(kLongest));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return Failure(Text::tr("密码文件“%1”的第一行没有密码")
                                       .arg(name));
    return QString::fromUtf8(line);
}

}  // namespace

int cli_main(int argc, char **argv, const QStringList &leading_options)
{
    QCoreApplication app(argc, argv);
    use_locale_language();
    // argv's own bytes: Qt's arguments() would turn a name that is not UTF-8 into U+FFFD.
    QStringList arguments = leading_options;
    for (int i = 1; i < argc; ++i)
        arguments << path_from_native(QByteArray(argv[i]));
    CliRequest request = parse_cli_arguments(arguments);
    if (request.help) {
        const QByteArray help = help_text().toUtf8();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        return kExitDone;
    }
    if (request.version) {
        std::printf("lumarel-cli %s\n", LUMAREL_VERSION);
        return kExitDone;
    }
    if (request.usage) {
        print_error_line(QStringLiteral("lumarel-cli: ") + request.usage.reason());
        print_error_line(Text::tr("用法见 “lumarel-cli --help”。"));
        return kExitUsage;
    }
    if (!request.password_file.isEmpty()) {
        const Result<QString> password = read_password_file(request.password_file);
        if (!password) {
            print_error_line(QStringLiteral("lumarel-cli: ") + password.failure.reason());
            return kExitFailed;
        }
        request.job.password = password.value;
    }
    if (const Failure failure = catch_stop_signals()) {
        print_error_line(Text::tr("lumarel-cli：无法接管 Ctrl-C：%1")
                             .arg(failure.reason()));
        return kExitFailed;
    }
    Batch batch(request);
    return batch.run();
}
