// The conversion panel through its real widgets: choosing a file, the checks
// before a conversion, the last-path question, progress, and refusals.
#include "support_gui.h"
#include "tool.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QtTest>

using Sizes = std::vector<std::pair<int, int>>;

namespace {

// Drives the real main window through the conversion panel's widgets and checks the boxes shown,
// the path in force, the saved path, the printed lines and the page images on disk. A test first
// makes a temporary folder with the working files, then the window, then a ModalAnswerer. Replies
// must be queued before the press that needs them, because a box can open and be answered while
// click() is still running. Choosing a file changes only the window's values; the store gets the
// path once a conversion starts. Output lands in a folder beside the PDF, with pages numbered from
// 0.
const QString kNotPdf = QStringLiteral("亲，你选择的不是pdf文件");
const QString kNoPath = QStringLiteral("亲，你还没有选择文件路径");
const QString kLastPath = QStringLiteral("亲，确认使用上次的路径？");

QString saved_path()
{
    // QString's == treats null and empty as equal, so comparing the result with QString() covers
    // both a missing path and an empty one.
    return SavedValues::read().pdf_path.value_or(QString());
}

void save_path(const QString &path)
{
    // Writes to the same store that saved_path() reads. Tests call it before building the
    // MainWindow, so the window starts with the path already saved.
    SavedValues changes;
    changes.pdf_path = path;
    remember(changes);
}

QPushButton *convert_button(MainWindow &window)
{
    return in_panel<QPushButton>(window, "convert_button");
}

QLineEdit *path_field(MainWindow &window)
{
    return in_panel<QLineEdit>(window, "pdf_path_field");
}

// Null as long as no conversion job has been made, which is how the tests prove that a press was
// stopped before a job existed. After a run the finished job can still be read here.
const Pdf2Png *conversion(MainWindow &window)
{
    return job_of<Pdf2Png>(window, JobKind::Convert);
}

// Fills the next file chooser with path as it is shown. ModalAnswerer's
// selectFile leaves the file name field alone once that field has focus,
// which it may have by the time the answerer sees the chooser.
class ChooserFiller : public QObject {
public:
    // A filter on the application sees the events of all its objects, so the chooser need not
    // exist yet when the filler is made.
    explicit ChooserFiller(const QString &path) : path_(path) { qApp->installEventFilter(this); }
    ~ChooserFiller() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *chooser = qobject_cast<QFileDialog *>(object);
        if (chooser && event->type() == QEvent::Show) {
            // The path is split because the folder and the name are set separately: "/tmp/w/a.pdf"
            // gives the folder "/tmp/w" and the name "a.pdf". The folder is set first so that the
            // bare name is looked up there.
            const QFileInfo file(path_);
            chooser->setDirectory(file.absolutePath());
            // The name belongs to the field inside Qt's own file dialog. A native dialog has no
            // such child, and then the text is left alone.
            if (auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file.fileName());
        }
        // False lets the show event go on to the chooser; true would swallow it.
        return false;
    }

private:
    QString path_;
};

// Records the values of the progress dialog's bar from the moment it shows,
// before the job's first report.
class ProgressWatcher : public QObject {
public:
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }

    // Must be in place before the convert button is pressed, since it hooks the bar when the
    // dialog is shown and cannot recover earlier values.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(object);
        // Only the first show counts. Connecting again on a later one would record each value
        // twice.
        if (!dialog || event->type() != QEvent::Show || shown)
            return false;
        shown = true;
        // The signal fires only when the value changes, so seen holds the distinct steps in order
        // and repeats of one value do not appear.
        if (auto *bar = dialog->findChild<QProgressBar *>())
            connect(bar, &QProgressBar::valueChanged, this, [this](int value) {
                if (value >= 0)  // the reset after 100 goes back below the minimum
                    seen.append(value);
            });
        return false;
    }

    bool shown = false;
    QList<int> seen;
};

// Picks path in the chooser of "选择文件".
void choose(MainWindow &window, ModalAnswerer &answerer, const QString &path)
{
    // The filler lives only until this function returns, which is enough because the chooser is
    // opened and answered inside click().
    ChooserFiller filler(path);
    answerer.choose(path);
    in_panel<QPushButton>(window, "choose_file_button")->click();
}

// Waits for the conversion to be prepared, run and ended, and its reports to arrive.
bool conversion_ends(MainWindow &window)
{
    // The order matters: the wait comes first, then the null check guards isFinished(). A press
    // that never led to a job therefore gives false and not a crash.
    return jobs_settled(window) && conversion(window) && conversion(window)->isFinished();
}

// What the window printed, without the test log's own warnings (the window
// resizes for its completion line, which the offscreen platform warns about).
QStringList window_lines(StdoutCapture &capture)
{
    // Only lines that begin with the warning prefix go; the rest keep their order, so callers can
    // compare the list exactly.
    QStringList lines = capture.lines();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return line.startsWith(QLatin1String("QWARN ")); }),
                lines.end());
    return lines;
}

// Title and text must both match in full. Tests whose text carries a varying part check the title
// and a fragment instead.
bool box_is(const ModalAnswerer::Box &box, const QString &title, const QString &text)
{
    return box.title == title && box.text == text;
}

}  // namespace

// A test with a _data function runs once for each row, and every run builds its own folder, window
// and answerer. They are destroyed in reverse order, so the folder outlives the window that uses
// it.
class ConversionPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the rule to the last extension in any letter case: "Report.PDF" passes, while
    // "a.pdf.txt" fails although it contains ".pdf". A bare ".pdf" has no name before the dot and
    // fails too.
    void extension_check_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("passes");
        QTest::newRow("Report.PDF") << "Report.PDF" << true;
        QTest::newRow("a.Pdf") << "a.Pdf" << true;
        QTest::newRow("a.pdf.txt") << "a.pdf.txt" << false;
        QTest::newRow("no extension") << "report" << false;
        QTest::newRow(".pdf") << ".pdf" << false;
    }
    void extension_check()
    {
        QFETCH(QString, name);
        QFETCH(bool, passes);
        TempWorkDir work;
        make_working_files();
        MainWindow window;
        ModalAnswerer answerer;
        const QString file = work.file(name);
        // Every row gets real PDF content, so the name alone decides the outcome.
        make_pdf(file, {{100, 100}, {100, 100}, {100, 100}});
        choose(window, answerer, file);
        // The chooser accepts any name; the extension is looked at only on the convert press.
        QCOMPARE(window.values().pdf_path.value_or(QString()), file);

        if (!passes) {
            // One reply for each of the two presses below.
            answerer.answer(ModalAnswerer::Yes);
            answerer.answer(ModalAnswerer::Yes);
            convert_button(window)->click();
            convert_button(window)->click();
            QCOMPARE(answerer.boxes.size(), 2);  // asked again on every press
            QVERIFY(box_is(answerer.boxes[0], QStringLiteral("错误"), kNotPdf));
            QVERIFY(box_is(answerer.boxes[1], QStringLiteral("错误"), kNotPdf));
            QVERIFY(!conversion(window));
            // A refused press must leave the store alone, or the bad path would later be offered
            // as the last one.
            QCOMPARE(saved_path(), QString());
            QVERIFY(!QFileInfo::exists(work.file(QStringLiteral("导出图片"))));

            // Choosing a PDF afterwards converts it.
            const QString pdf = work.file(QStringLiteral("next.pdf"));
            make_pdf(pdf, {{100, 100}});
            choose(window, answerer, pdf);
            convert_button(window)->click();
            QVERIFY(conversion_ends(window));
            QCOMPARE(saved_path(), pdf);
            QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_0.png"))));
            QCOMPARE(answerer.unexpected, 0);
            return;
        }

        StdoutCapture capture;
        convert_button(window)->click();
        // The outcome is kept in a variable and the output read before the first check, because a
        // failing QVERIFY leaves the function at once.
        const bool ended = conversion_ends(window);
        const QStringList printed = window_lines(capture);
        QVERIFY(ended);
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(saved_path(), file);
        for (int i = 0; i < 3; ++i)
            QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_%1.png").arg(i))));
        // The success line is taken out of a copy and counted separately below. What remains must
        // be exactly the progress pairs, page index and page count, so any stray line fails the
        // test.
        QStringList pairs = printed;
        pairs.removeAll(QStringLiteral("图片导出成功"));
        QCOMPARE(pairs, (QStringList{"0 3", "1 3", "2 3"}));
        QCOMPARE(printed.count(QStringLiteral("图片导出成功")), 1);
        QVERIFY(!window.jobs().progress_dialog()->isVisible());  // closed itself at 100
        QCOMPARE(answerer.unexpected, 0);
    }

    // A path typed into the field is the file in force, as if chosen; an emptied field is no file.
    void typed_path_data()
    {
        QTest::addColumn<bool>("saved");  // another PDF's path is in the store
        QTest::addColumn<bool>("erased"); // the typed path is erased again before the press
        QTest::newRow("typed, nothing saved") << false << false;
        QTest::newRow("typed over a saved path") << true << false;
        QTest::newRow("erased, nothing saved") << false << true;
        QTest::newRow("erased, a saved path") << true << true;
    }
    void typed_path()
    {
        QFETCH(bool, saved);
        QFETCH(bool, erased);
        TempWorkDir work;
        make_working_files();
        // This file is never created; only its path is saved. A conversion that used the saved
        // path instead of the typed one could not succeed.
        const QString old_pdf = work.file(QStringLiteral("old/old.pdf"));
        if (saved)
            save_path(old_pdf);
        const QString typed = work.file(QStringLiteral("typed.pdf"));
        make_pdf(typed, Sizes(2, {100, 100}));
        MainWindow window;
        ModalAnswerer answerer;
        path_field(window)->setFocus();
        // With everything selected, the first key replaces whatever text the field starts with.
        path_field(window)->selectAll();
        QTest::keyClicks(path_field(window), typed);
        // Each keystroke counts: the value is in force without Enter and without the field losing
        // focus.
        QCOMPARE(window.values().pdf_path, std::optional<QString>(typed));

        if (erased) {
            path_field(window)->selectAll();
            QTest::keyClick(path_field(window), Qt::Key_Backspace);
            // An emptied field gives no value at all, not an empty string, and that sends the
            // press on to the last-path or no-path box.
            QVERIFY(!window.values().pdf_path);
            answerer.answer(ModalAnswerer::No);
            convert_button(window)->click();
            QCOMPARE(answerer.boxes.size(), 1);
            // The store decides which box appears: with a saved path the panel offers it, without
            // one it reports that no file is chosen. The reply of No keeps old.pdf, which does not
            // exist, from being converted.
            QVERIFY(box_is(answerer.boxes[0], QStringLiteral("错误"), saved ? kLastPath : kNoPath));
            QVERIFY(!conversion(window));
            QVERIFY(!QFileInfo::exists(work.file(QStringLiteral("导出图片"))));
            QCOMPARE(saved_path(), saved ? old_pdf : QString());
            return;
        }
        // A rebuilt panel shows the file in force, not the saved one.
        go_to(window, QStringLiteral("图片拼接"));
        go_to(window, QStringLiteral("格式转换"));
        // path_field() looks the widget up anew, so this reads the field of the panel now shown.
        QCOMPARE(path_field(window)->text(), typed);
        QCOMPARE(window.values().pdf_path, std::optional<QString>(typed));

        convert_button(window)->click();
        QVERIFY(conversion_ends(window));
        QVERIFY(answerer.boxes.isEmpty());
        QVERIFY(!conversion(window)->has_failed());
        // Starting the conversion replaces the saved path, also in the row where old.pdf was
        // stored.
        QCOMPARE(saved_path(), typed);
        // The whole folder is compared, so a third image or a leftover file would fail as well.
        QCOMPARE(entries(work.file(QStringLiteral("导出图片"))), (QStringList{"page_0.png", "page_1.png"}));
        QCOMPARE(answerer.unexpected, 0);
    }

    void first_press_with_empty_store()
    {
        TempWorkDir work;
        make_working_files();
        MainWindow window;
        ModalAnswerer answerer;
        answerer.answer(ModalAnswerer::Yes);
        convert_button(window)->click();
        QCOMPARE(answerer.boxes.size(), 1);
        QVERIFY(box_is(answerer.boxes[0], QStringLiteral("错误"), kNoPath));
        QVERIFY(!conversion(window));
        // The progress dialog is not even created when a press is refused, so the pointer is null
        // and not merely hidden.
        QVERIFY(!window.jobs().progress_dialog());
        // The store is still an empty object: the refusal added no key.
        QCOMPARE(read_bytes(QStringLiteral("data.json")), QByteArray("{}"));
    }

    // Only an explicit Yes converts. Escape, Enter and closing the box all count as No, so a stray
    // key cannot start a job on an old file.
    void last_path_question_data()
    {
        // The reply travels as an int, which a test column takes without registering the enum, and
        // is cast back when queued.
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("converts");
        QTest::newRow("Yes") << int(ModalAnswerer::Yes) << true;
        QTest::newRow("No") << int(ModalAnswerer::No) << false;
        QTest::newRow("Escape") << int(ModalAnswerer::Escape) << false;
        QTest::newRow("Enter") << int(ModalAnswerer::Enter) << false;
        QTest::newRow("Close") << int(ModalAnswerer::Close) << false;
    }
    void last_path_question()
    {
        QFETCH(int, reply);
        QFETCH(bool, converts);
        TempWorkDir work;
        make_working_files();
        const QString pdf = work.file(QStringLiteral("last.pdf"));
        make_pdf(pdf, {{100, 100}, {100, 100}});
        save_path(pdf);
        // Taken before the window exists, so the later comparison also covers anything the window
        // writes while starting.
        const QByteArray store = read_bytes(QStringLiteral("data.json"));
        MainWindow window;
        ModalAnswerer answerer;

        answerer.answer(ModalAnswerer::Answer(reply));
        convert_button(window)->click();
        QCOMPARE(answerer.boxes.size(), 1);
        QVERIFY(box_is(answerer.boxes[0], QStringLiteral("错误"), kLastPath));
        if (converts) {
            QVERIFY(conversion_ends(window));
            QVERIFY(!conversion(window)->has_failed());
            // The second of two pages; its presence shows the run got to the end.
            QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_1.png"))));
            QCOMPARE(read_bytes(QStringLiteral("data.json")), store);  // not written again
        } else {
            QVERIFY(!conversion(window));
            QVERIFY(!QFileInfo::exists(work.file(QStringLiteral("导出图片"))));
            answerer.answer(ModalAnswerer::No);
            convert_button(window)->click();
            QCOMPARE(answerer.boxes.size(), 2);  // declined, so the next press asks again
            QVERIFY(box_is(answerer.boxes[1], QStringLiteral("错误"), kLastPath));
        }
        QCOMPARE(answerer.unexpected, 0);
    }

    // Percentages are cut, not rounded: after 2 of 3 pages 66.7 gives 66, and after 6 of 7 pages
    // 85.7 gives 85. The last page always gives 100, which also closes the dialog.
    void progress_values_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("1 step") << 1 << QList<int>{100};
        QTest::newRow("3 steps") << 3 << QList<int>{33, 66, 100};
        QTest::newRow("7 steps") << 7 << QList<int>{14, 28, 42, 57, 71, 85, 100};
    }
    void progress_values()
    {
        QFETCH(int, steps);
        QFETCH(QList<int>, values);
        TempWorkDir work;
        make_working_files();
        const QString pdf = work.file(QStringLiteral("steps.pdf"));
        // One page is one step, so the page count sets the number of reports.
        make_pdf(pdf, Sizes(steps, {100, 100}));
        MainWindow window;
        ModalAnswerer answerer;
        choose(window, answerer, pdf);
        // Made before the press so that it sees the dialog's first show.
        ProgressWatcher watcher;
        StdoutCapture capture;
        convert_button(window)->click();
        const bool ended = conversion_ends(window);
        const QStringList printed = capture.lines();
        QVERIFY(ended);
        QVERIFY(watcher.shown);
        QCOMPARE(watcher.seen, values);
        QStringList pairs;
        for (int i = 0; i < steps; ++i)
            pairs << QStringLiteral("%1 %2").arg(i).arg(steps);
        // The anchored pattern keeps only lines that are two numbers and nothing else, so the
        // success line and log output drop out. For 3 steps the list is "0 3", "1 3", "2 3".
        QCOMPARE(printed.filter(QRegularExpression(QStringLiteral("^\\d+ \\d+$"))), pairs);
        QVERIFY(!window.jobs().progress_dialog()->isVisible());
        QCOMPARE(answerer.unexpected, 0);
    }

    void pdf_that_cannot_be_opened()
    {
        const QString message = QStringLiteral("不是PDF文件，或者文件已损坏");
        TempWorkDir work;
        make_working_files();
        const QString pdf = work.file(QStringLiteral("bad.pdf"));
        // The name and the header both look like a PDF, so the extension check passes and the
        // failure comes from opening the file.
        write_bytes(pdf, "%PDF-1.7\nthis is where the objects were\n");
        MainWindow window;
        ModalAnswerer answerer;
        choose(window, answerer, pdf);
        answerer.answer(ModalAnswerer::Yes);
        convert_button(window)->click();
        // Boxes are counted only after the jobs settle, unlike the extension check, whose box has
        // been answered by the time click() returns.
        QVERIFY(jobs_settled(window));
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("错误"));
        QVERIFY2(answerer.boxes[0].text.contains(message), qPrintable(answerer.boxes[0].text));
        // The file is found unreadable before a conversion job is made, so there is neither a job
        // nor a progress dialog.
        QVERIFY(!conversion(window));
        QVERIFY(!window.jobs().progress_dialog());
        QCOMPARE(answerer.unexpected, 0);
    }

    // A locked PDF asks for its password, again after a wrong one; the right
    // one converts it and is stored nowhere. Cancelling ends quietly: no
    // box, no folder, nothing remembered.
    void locked_pdf_asks_for_its_password_data()
    {
        // Each entry answers one prompt, so the list's length is also the number of prompts
        // expected: "secret" then "s3cret" means two boxes.
        QTest::addColumn<QStringList>("typed");  // a null entry cancels
        QTest::addColumn<bool>("converted");
        QTest::newRow("right at once") << QStringList {"s3cret"} << true;
        QTest::newRow("wrong, then right") << QStringList {"secret", "s3cret"} << true;
        QTest::newRow("cancelled") << QStringList {QString()} << false;
        QTest::newRow("wrong, then cancelled") << QStringList {"x", QString()} << false;
    }
    void locked_pdf_asks_for_its_password()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, converted);
        TempWorkDir work;
        make_working_files();
        const QString pdf = work.file(QStringLiteral("locked.pdf"));
        make_pdf(pdf, Sizes(2, {100, 100}), QStringLiteral("s3cret"));
        MainWindow window;
        ModalAnswerer answerer;
        choose(window, answerer, pdf);
        // All passwords are queued before the press, in the order the prompts will take them.
        for (const QString &password : typed)
            answerer.type_password(password);
        convert_button(window)->click();
        QVERIFY(jobs_settled(window));
        QCOMPARE(answerer.boxes.size(), typed.size());
        for (int i = 0; i < typed.size(); ++i) {
            QCOMPARE(answerer.boxes[i].title, QStringLiteral("输入密码"));
            // The first prompt says that the file has a password; each later one must say that the
            // last entry was wrong.
            QVERIFY2(answerer.boxes[i].text.contains(i == 0 ? QStringLiteral("设有密码") : QStringLiteral("密码不对")),
                     qPrintable(answerer.boxes[i].text));
        }
        QCOMPARE(answerer.unexpected, 0);
        if (!converted) {
            QVERIFY(!conversion(window));
            QVERIFY(!QDir(work.file(QStringLiteral("导出图片"))).exists());
            QCOMPARE(saved_path(), QString());
            return;
        }
        QVERIFY(conversion_ends(window));
        QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_1.png"))));
        QCOMPARE(saved_path(), pdf);
        // The raw bytes are searched, so the password would be found under any key.
        QVERIFY(!read_bytes(work.file(QStringLiteral("data.json"))).contains("s3cret"));
    }

    // A page that fails in mid-run does not undo the others: the images already written stay, the
    // dialog closes, and the error box takes the place of the success line.
    void failed_page_shows_error_after_the_job()
    {
        TempWorkDir work;
        make_working_files();
        const QString pdf = work.file(QStringLiteral("a.pdf"));
        make_pdf_with_missing_page(pdf, Sizes(2, {100, 100}));
        MainWindow window;
        ModalAnswerer answerer;
        choose(window, answerer, pdf);
        answerer.answer(ModalAnswerer::Yes);
        StdoutCapture capture;
        convert_button(window)->click();
        // Keeps the event loop running until the box has been recorded, for at most 60 seconds.
        const bool shown = QTest::qWaitFor([&] { return !answerer.boxes.isEmpty(); }, 60000);
        const QStringList printed = capture.lines();
        QVERIFY(shown);
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("错误"));
        // The message counts pages from 1 while file names count from 0, so page 3 here would have
        // been page_2.png.
        QVERIFY2(answerer.boxes[0].text.contains(QStringLiteral("第3页")), qPrintable(answerer.boxes[0].text));
        QVERIFY(!printed.contains(QStringLiteral("图片导出成功")));
        QVERIFY(jobs_settled(window));
        QVERIFY(!window.jobs().progress_dialog()->isVisible());
        QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_1.png"))));
    }

    void second_conversion_is_refused_while_one_runs()
    {
        TempWorkDir work;
        make_working_files();
        const QString first = work.file(QStringLiteral("long.pdf"));
        const QString second = work.file(QStringLiteral("other/b.pdf"));
        // Many large pages keep the first job running while the second file is chosen and the
        // button pressed again.
        make_pdf(first, Sizes(80, {595, 842}));
        // The subfolder must exist before a PDF can be written into it. It also gives the second
        // file an output folder of its own, so a wrongly started job would show.
        QDir().mkpath(work.file(QStringLiteral("other")));
        make_pdf(second, {{100, 100}});
        MainWindow window;
        ModalAnswerer answerer;
        choose(window, answerer, first);
        convert_button(window)->click();
        // The job starts some time after the press, once it has been prepared, so the test waits
        // for it to run before trying to start another.
        QVERIFY(QTest::qWaitFor([&] { return window.jobs().running(JobKind::Convert); }, 60000));
        const Pdf2Png *running = conversion(window);
        QVERIFY(running && running->isRunning());

        choose(window, answerer, second);
        answerer.answer(ModalAnswerer::Yes);
        convert_button(window)->click();
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("警告"));
        // The same object as before: the refused press neither replaced nor restarted the running
        // job.
        QCOMPARE(conversion(window), running);
        QCOMPARE(saved_path(), first);  // the refused start wrote nothing

        // The first job must still finish undisturbed, down to page_79.png, the last of its 80
        // pages.
        QVERIFY(conversion_ends(window));
        QVERIFY(!running->has_failed());
        QVERIFY(QFileInfo::exists(work.file(QStringLiteral("导出图片/page_79.png"))));
        QVERIFY(!QFileInfo::exists(work.file(QStringLiteral("other/导出图片"))));
        QCOMPARE(answerer.unexpected, 0);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ConversionPanelTest)
#include "test_conversion_panel.moc"
