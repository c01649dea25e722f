// prepare(): one request of each kind becomes its worker with its output
// folder, and nothing is made before the job starts.
#include "folder_listing.h"
#include "output_names.h"
#include "prepare_job.h"
#include "support.h"
#include "tool.h"

#include <QFileInfo>
#include <QtTest>

// Each test is a pair of slots: QtTest calls the one ending in _data to fill a table, then runs
// the other once per row. Each run makes its own TempWorkDir and input files, so no row depends on
// what another one left behind.
class PrepareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void request_becomes_its_worker_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");      // a.pdf or pages (three images)
        QTest::addColumn<QString>("base");       // -o DIR, empty: beside the input
        QTest::addColumn<bool>("pdf_pages");     // the command line's stitch of a PDF
        QTest::addColumn<QString>("worker");     // its class; empty: refused
        QTest::addColumn<QString>("output");     // below the working folder
        QTest::addColumn<bool>("note");
        // The column holds a plain int, so the enum is cast here and cast back by JobKind(kind) in
        // the test.
        const auto kind = [](JobKind k) { return int(k); };
        QTest::newRow("convert") << kind(JobKind::Convert) << "a.pdf" << "" << false << "Pdf2Png" << "导出图片" << false;
        // With a base folder the output gains a level named after the input, a.pdf giving out/a;
        // without one it lies directly beside the input.
        QTest::newRow("convert -o") << kind(JobKind::Convert) << "a.pdf" << "out" << false << "Pdf2Png"
                                    << "out/a/导出图片" << false;
        QTest::newRow("long") << kind(JobKind::Long) << "pages" << "" << false << "GenLongPng" << "一键长图" << false;
        QTest::newRow("column") << kind(JobKind::Column) << "pages" << "" << false << "GenLongPng" << "单列长图"
                                << false;
        // Three pages in the 2 by 2 grid the test asks for leave one cell of four blank, and this
        // is the one row that expects a note.
        QTest::newRow("grid with blank cells") << kind(JobKind::Grid) << "pages" << "out" << false << "GenLongPng2"
                                               << "out/pages/矩阵长图" << true;
        QTest::newRow("compress") << kind(JobKind::Compress) << "pages" << "" << false << "ZipPng"
                                  << "720P图(压缩后)" << false;
        QTest::newRow("long of a PDF") << kind(JobKind::Long) << "a.pdf" << "" << true << "GenLongPng" << "一键长图"
                                       << false;
        // The window's stitches take folders only.
        QTest::newRow("long of a PDF in the window") << kind(JobKind::Long) << "a.pdf" << "" << false << ""
                                                     << "一键长图" << false;
    }
    void request_becomes_its_worker()
    {
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(QString, base);
        QFETCH(bool, pdf_pages);
        QFETCH(QString, worker);
        QFETCH(QString, output);
        QFETCH(bool, note);
        TempWorkDir work;
        // Both inputs are made for every row; the input column picks which one the request names.
        make_pdf(work.file("a.pdf"), {{100, 120}, {100, 120}});
        make_pages(work.file("pages"), 3);
        JobRequest request;
        request.kind = JobKind(kind);
        request.input = work.file(input);
        request.output_base = base.isEmpty() ? QString() : work.file(base);
        request.pdf_pages = pdf_pages;
        // The settings are filled in for every kind alike, as text, so that a row differs only in
        // its kind, input, base and pdf_pages.
        request.count = QStringLiteral("2");
        request.rows = request.columns = QStringLiteral("2");
        request.gap = QStringLiteral("0");
        request.width_model = QStringLiteral("720p");
        Result<Job> prepared = prepare(request);
        if (worker.isEmpty()) {
            // A refusal must carry a failure, but not the locked one, which stands for a password
            // problem.
            QVERIFY(prepared.failure);
            QVERIFY(!prepared.failure.is_locked());
            QVERIFY(!QFileInfo::exists(work.file(output)));
            return;
        }
        VERIFY_DONE(prepared.failure);
        Job &job = prepared.value;
        // The meta-object gives the class of the actual object, although the worker is held
        // through a more general type.
        QCOMPARE(QString::fromLatin1(job.worker->metaObject()->className()), worker);
        QCOMPARE(job.output_dir, work.file(output));
        QCOMPARE(!job.note.isEmpty(), note);
        // The folder is taken when the job starts, not while it is prepared.
        QVERIFY(!QFileInfo::exists(job.output_dir));
        StdoutCapture capture;
        // Called directly, run() works in this thread, so its result can be checked on the next
        // lines.
        job.worker->run();
        QCOMPARE(job.worker->failure_reason(), QString());
        // A folder that can't be listed counts as an empty one here, and fails the check too.
        QVERIFY(!list_folder(job.output_dir).value_or(QStringList()).isEmpty());
    }

    // The window asks for the password again, the command line names --password.
    void locked_pdf_is_told_apart_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("locked");
        QTest::newRow("none given") << "" << true;
        QTest::newRow("wrong") << "guess" << true;
        QTest::newRow("right") << "secret" << false;
    }
    void locked_pdf_is_told_apart()
    {
        QFETCH(QString, password);
        QFETCH(bool, locked);
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), {{100, 120}}, QStringLiteral("secret"));
        // Convert reads a PDF by its nature, Grid only through pdf_pages; both must report the
        // lock alike.
        for (const JobKind kind : {JobKind::Convert, JobKind::Grid}) {
            JobRequest request;
            request.kind = kind;
            request.input = work.file("a.pdf");
            request.password = password;
            request.pdf_pages = true;
            request.rows = request.columns = QStringLiteral("1");
            request.gap = QStringLiteral("0");
            const Result<Job> prepared = prepare(request);
            QCOMPARE(prepared.failure.is_locked(), locked);
            // This also catches a right password that fails for some other reason: the failure
            // would not be locked, yet there would be no worker.
            QCOMPARE(bool(prepared.value.worker), !locked);
        }
    }
};

// The class is declared in a .cpp file, so the moc output included below has to follow it.
QTEST_MAIN(PrepareTest)
#include "test_prepare.moc"
