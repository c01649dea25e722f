// A stop that stops and pages bounded in memory: a page that would take a
// minute to draw is broken off by the worker's stop, Ctrl-C at a terminal
// and SIGTERM, leaving no file; a page that needs more memory than a
// rendering thread may hold fails by name while a sound PDF converts.
#include "output_names.h"
#include "pdf_support.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// About a minute's drawing on a fast machine: a page of the largest size
// covered by an image that MuPDF draws band by band at full size.
void make_slow_pdf(const QString &path)
{
    make_pdf_with_image(path, 14400, 40000, 40000, 3);
}

QStringList hidden_too(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// What a run at a terminal ended with: the exit code (-1 when not ended or
// killed) and what it printed.
struct TerminalRun {
    int exit = -1;
    QByteArray output;
};

// Runs lumarel-cli with arguments in folder on a new terminal; once it has
// printed `ready` (or after a second), sends `key` as typed at that
// terminal, or else signal `stop_signal` to the process. Gives it 30 s
// after that to end.
TerminalRun run_at_terminal(const QString &folder, const QStringList &arguments, char key, int stop_signal)
{
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + "/lumarel-cli");
    std::vector<QByteArray> words {program};
    for (const QString &argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (::chdir(QFile::encodeName(folder).constData()) != 0)
            _exit(127);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    if (child < 0)
        return run;
    auto read_some = [&](int wait_ms) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(terminal, &ready);
        timeval timeout {wait_ms / 1000, (wait_ms % 1000) * 1000};
        if (select(terminal + 1, &ready, nullptr, nullptr, &timeout) > 0) {
            char bytes[4096];
            const ssize_t got = ::read(terminal, bytes, sizeof bytes);
            if (got > 0)
                run.output.append(bytes, int(got));
        }
    };
    // The job has started drawing once its progress line is out.
    QElapsedTimer clock;
    clock.start();
    while (!run.output.contains("0/1") && clock.elapsed() < 5000)
        read_some(100);
    QTest::qWait(1000);
    if (key)
        (void)::write(terminal, &key, 1);
    else
        ::kill(child, stop_signal);
    clock.restart();
    int status = 0;
    while (clock.elapsed() < 30000) {
        read_some(100);
        if (waitpid(child, &status, WNOHANG) == child) {
            run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
    }
    if (run.exit < 0 && waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    read_some(0);
    ::close(terminal);
    return run;
}

}  // namespace

class StopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The window's Cancel calls the worker's stop: the page being drawn is
    // broken off, nothing of it is kept, no failure is told, and the pages
    // of the PDF converted there before are not taken for stale ones.
    void worker_stop_breaks_off_the_page()
    {
        TempWorkDir work;
        make_pdf(work.file("book.pdf"), Sizes(6, {100, 100}));
        Pdf2Png(opened_pdf(work.file("book.pdf"))).run();
        const QStringList before = hidden_too(work.file(kPageImageFolder));
        QCOMPARE(before.size(), 7);
        const QString pdf = work.file("slow.pdf");
        make_slow_pdf(pdf);
        Pdf2Png worker(opened_pdf(pdf));
        int reports = 0;
        QObject::connect(&worker, &Worker::trigger, [&](int, int) { ++reports; });
        worker.start();
        QTest::qWait(1500);
        QVERIFY2(worker.isRunning(), "the page was drawn too fast to be stopped");
        worker.stop();
        QVERIFY2(worker.wait(30000), "the stop did not reach the page");
        QVERIFY(!worker.has_failed());
        QCOMPARE(reports, 0);
        QCOMPARE(hidden_too(work.file(kPageImageFolder)), before);
    }

    // Ctrl-C typed at the terminal and SIGTERM end the command line within
    // moments, with the stopped exit code and nothing half-written.
    void command_line_stops_mid_page_data()
    {
        QTest::addColumn<char>("key");
        QTest::addColumn<int>("stop_signal");
        QTest::newRow("Ctrl-C at the terminal") << char(3) << 0;
        QTest::newRow("SIGTERM") << char(0) << int(SIGTERM);
    }
    void command_line_stops_mid_page()
    {
        QFETCH(char, key);
        QFETCH(int, stop_signal);
        TempWorkDir work;
        make_slow_pdf(work.file("slow.pdf"));
        const TerminalRun run = run_at_terminal(work.path(), {"convert", "slow.pdf"}, key, stop_signal);
        QVERIFY2(run.exit == 130, run.output.constData());
        QVERIFY2(run.output.contains("stopped"), run.output.constData());
        QCOMPARE(hidden_too(work.file(kPageImageFolder)), QStringList {".lumarel-pages"});
    }

    // A page that needs more than a rendering thread may hold fails by name
    // (MuPDF would draw on without the image); a sound PDF converts within
    // the same budget.
    void page_over_its_memory_fails_by_name()
    {
        TempWorkDir work;
        make_pdf_with_image(work.file("huge image.pdf"), 10000, 20000, 20000, 3);
        make_pdf(work.file("book.pdf"), {{595, 842}, {595, 842}});
        for (const QString &name : {QStringLiteral("huge image.pdf"), QStringLiteral("book.pdf")}) {
            ConvertSettings settings;
            settings.output = work.file(name + " pages");
            settings.page_memory = size_t(48) << 20;
            Pdf2Png worker(opened_pdf(work.file(name)), settings);
            worker.run();
            const bool huge = name.startsWith(QLatin1String("huge"));
            QCOMPARE(worker.has_failed(), huge);
            if (!huge) {
                QCOMPARE(image_info(work.file(name + " pages/page_1.png")).width, 1190);
                continue;
            }
            QVERIFY2(worker.failure_reason().contains(QStringLiteral("第1页")), qPrintable(worker.failure_reason()));
            QVERIFY2(worker.failure_reason().contains(QStringLiteral("需要的内存太多（超过 48 MB）")),
                     qPrintable(worker.failure_reason()));
            QCOMPARE(hidden_too(work.file(name + " pages")), QStringList {".lumarel-pages"});
        }
    }
};

QTEST_MAIN(StopTest)
#include "test_stop.moc"
