// JobPreparer: a job prepared on a thread of its own while the window keeps
// repainting, handed back on the window's thread with the same result as
// prepare() gives.
#include "job_preparer.h"
#include "output_names.h"
#include "support_gui.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// Pages of the damaged PDF: enough that MuPDF takes seconds to repair it.
constexpr int kDamagedPages = 100000;

JobRequest conversion_of(const QString &pdf, const QString &password = QString())
{
    JobRequest request;
    request.kind = JobKind::Convert;
    request.input = pdf;
    request.password = password;
    return request;
}

// The wait cursor is the one shown.
bool wait_cursor_shown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// A shown widget that counts its paint events.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// What a preparer handed back, and whether it was still busy then.
struct Received {
    std::vector<std::shared_ptr<Result<Job>>> results;
    bool busy_in_slot = false;
};

void receive(JobPreparer &preparer, Received &received)
{
    QObject::connect(&preparer, &JobPreparer::prepared, &preparer,
                     [&preparer, &received](std::shared_ptr<Result<Job>> result) {
                         received.busy_in_slot = received.busy_in_slot || preparer.busy();
                         received.results.push_back(std::move(result));
                     });
}

// Whether a call queued to the worker runs: only in a thread with an event loop.
bool takes_queued_calls(Worker *worker)
{
    bool ran = false;
    QMetaObject::invokeMethod(worker, [&ran] { ran = true; }, Qt::QueuedConnection);
    for (int i = 0; i < 100 && !ran; ++i)
        QTest::qWait(10);
    return ran;
}

}  // namespace

class PreparerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { make_pdf_without_xref(fixtures_.file("damaged.pdf"), kDamagedPages); }

    // The window's event loop runs while MuPDF repairs the file; the job
    // comes back on the window's thread.
    void window_repaints_while_a_damaged_pdf_opens()
    {
        TempWorkDir work;
        JobPreparer preparer;
        Received received;
        receive(preparer, received);
        PaintCounter widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        int ticks = 0;
        int paints_before = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!preparer.busy())
                return;
            ++ticks;
            widget.update();
        });
        timer.start(10);

        const JobRequest request = conversion_of(fixtures_.file("damaged.pdf"));
        QVERIFY(preparer.start(request));
        paints_before = widget.paints;
        QVERIFY(preparer.busy());
        QVERIFY(wait_cursor_shown());
        // One at a time: a second start is refused while the first runs.
        QVERIFY(!preparer.start(conversion_of(work.file("other.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(!received.results.empty(), 600000);
        timer.stop();

        QCOMPARE(received.results.size(), size_t(1));
        QVERIFY(!received.busy_in_slot);
        QVERIFY(!preparer.busy());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(ticks > 5, qPrintable(QStringLiteral("%1 timer ticks while busy").arg(ticks)));
        QVERIFY2(widget.paints - paints_before > 3, qPrintable(QStringLiteral("%1 paints").arg(widget.paints)));

        Result<Job> &result = *received.results.front();
        VERIFY_DONE(result.failure);
        QVERIFY(result.value.worker);
        QCOMPARE(result.value.output_dir, fixtures_.file(kPageImageFolder));
        QCOMPARE(result.value.worker->thread(), QThread::currentThread());
        QVERIFY(takes_queued_calls(result.value.worker.get()));
    }

    // A slot may start the next preparation: the password asked again.
    void password_retried_from_the_slot()
    {
        TempWorkDir work;
        make_pdf(work.file("locked.pdf"), {{100, 120}}, QStringLiteral("secret"));
        JobPreparer preparer;
        Received received;
        bool restarted = false;
        QObject::connect(&preparer, &JobPreparer::prepared, &preparer,
                         [&](const std::shared_ptr<Result<Job>> &result) {
                             received.results.push_back(result);
                             if (result->failure.is_locked())
                                 restarted = preparer.start(conversion_of(work.file("locked.pdf"), "secret"));
                         });
        QVERIFY(preparer.start(conversion_of(work.file("locked.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(received.results.size() == 2, 60000);

        QVERIFY(received.results[0]->failure.is_locked());
        QVERIFY(!received.results[0]->value.worker);
        QVERIFY(restarted);
        const Result<Job> &unlocked = *received.results[1];
        VERIFY_DONE(unlocked.failure);
        QVERIFY(unlocked.value.worker);
        QCOMPARE(unlocked.value.worker->thread(), QThread::currentThread());
        QVERIFY(!preparer.busy());
        // Shown once for each start, taken down once for each end.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Each result is the one prepare() gives on the window's thread, and a
    // job handed over runs to its end.
    void result_as_prepare_gives_it_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("page");  // the one page asked for; 0: every page
        QTest::addColumn<bool>("ready");
        const auto kind = [](JobKind k) { return int(k); };
        QTest::newRow("conversion") << kind(JobKind::Convert) << "a.pdf" << "" << 0 << true;
        QTest::newRow("unlocked") << kind(JobKind::Convert) << "locked.pdf" << "secret" << 2 << true;
        QTest::newRow("stitch of a folder") << kind(JobKind::Long) << "pages" << "" << 0 << true;
        QTest::newRow("missing folder") << kind(JobKind::Long) << "nowhere" << "" << 0 << false;
        QTest::newRow("missing PDF") << kind(JobKind::Convert) << "none.pdf" << "" << 0 << false;
        QTest::newRow("page past the end") << kind(JobKind::Convert) << "a.pdf" << "" << 3 << false;
        QTest::newRow("wrong password") << kind(JobKind::Convert) << "locked.pdf" << "guess" << 0 << false;
    }
    void result_as_prepare_gives_it()
    {
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(QString, password);
        QFETCH(int, page);
        QFETCH(bool, ready);
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), {{100, 120}, {100, 120}});
        make_pdf(work.file("locked.pdf"), {{100, 120}, {80, 90}}, QStringLiteral("secret"));
        make_pages(work.file("pages"), 3);
        JobRequest request = conversion_of(work.file(input), password);
        request.kind = JobKind(kind);
        if (page > 0)
            request.pages = {{page, page}};

        const Result<Job> expected = prepare(request);
        JobPreparer preparer;
        Received received;
        receive(preparer, received);
        QVERIFY(preparer.start(request));
        QTRY_VERIFY_WITH_TIMEOUT(!received.results.empty(), 60000);
        Result<Job> &result = *received.results.front();

        QCOMPARE(bool(result.failure), !ready);
        QCOMPARE(result.failure.reason(), expected.failure.reason());
        QCOMPARE(result.failure.is_locked(), expected.failure.is_locked());
        QCOMPARE(bool(result.value.worker), ready);
        QCOMPARE(result.value.output_dir, expected.value.output_dir);
        if (!ready)
            return;
        Worker &worker = *result.value.worker;
        QCOMPARE(worker.thread(), QThread::currentThread());
        StdoutCapture capture;
        worker.start();
        QVERIFY(job_ended(result.value.worker.get()));
        QCOMPARE(worker.failure_reason(), QString());
        QVERIFY(!entries(result.value.output_dir).isEmpty());
    }

    // Destroyed while MuPDF still repairs the file: it waits, drops the job
    // and sends nothing; the cursor is back.
    void destroyed_while_preparing()
    {
        auto preparer = std::make_unique<JobPreparer>();
        QObject receiver;
        int sent = 0;
        QObject::connect(preparer.get(), &JobPreparer::prepared, &receiver, [&sent] { ++sent; });
        QVERIFY(preparer->start(conversion_of(fixtures_.file("damaged.pdf"))));
        QTest::qWait(20);
        QVERIFY(preparer->busy());
        preparer.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::qWait(100);
        QCOMPARE(sent, 0);
    }

private:
    TempWorkDir fixtures_;
};

QTEST_MAIN(PreparerTest)
#include "test_preparer.moc"
