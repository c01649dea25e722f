// Running jobs through the real window: one progress dialog per job, Cancel,
// the dialog's layout, quitting while a job runs, and starts refused while a
// conversion is still writing their folder.
#include "boxes.h"
#include "output_names.h"
#include "page_order.h"
#include "paths.h"
#include "print_line.h"
#include "support_gui.h"
#include "tool.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Drives the real window through its buttons and checks what a running job does to its dialog, its
// files and other starts. Most tests build an App, start a long conversion with start_conversion,
// act while it still writes pages, then wait for the jobs to settle and look at the boxes
// answered, the lines printed and the files left. Answers to choosers and boxes are queued before
// the press that brings them up. Accepted quits run in a child process: main hands over to
// quit_child, and the parent test reads its exit code and printed boxes.
const QString kConverting = QStringLiteral("正在将pdf转成单张图片, 请稍后");
const QString kZipping = QStringLiteral("正在压缩图片, 请稍后");
const QString kQuitQuestion = QStringLiteral("任务还在运行，确定要退出吗？");
const QString kExported = QStringLiteral("图片导出成功");
// Also the bound given to check_whole_pages: fewer page files than this show that a conversion
// stopped before its end.
const int kLongPdfPages = 1500;

using Sizes = std::vector<std::pair<int, int>>;

// docs/long.pdf of A4 pages, long enough to be still running while the test acts.
QString long_pdf(const QString &folder, int pages = kLongPdfPages)
{
    QDir().mkpath(folder);
    const QString pdf = folder + QStringLiteral("/long.pdf");
    // 595 x 842 points is A4. At scale 2 that gives the 1190 x 1684 pixels that check_whole_pages
    // expects.
    make_pdf(pdf, Sizes(size_t(pages), {595, 842}));
    return pdf;
}

// Chooses the PDF and presses "pdf转png"; gives the conversion's dialog once its first page is out.
QProgressDialog *start_conversion(App &app, const QString &pdf)
{
    // The panel is left alone when it is already the conversion's.
    if (app.window.centralWidget()->objectName() != QLatin1String("conversion_panel"))
        go_to(app.window, QStringLiteral("格式转换"));
    // Queued first, because the press on the next line is what asks for a file.
    app.answers.choose(pdf);
    press(app.window.centralWidget(), QStringLiteral("选择文件"));
    press(app.window.centralWidget(), QStringLiteral("pdf转png"));
    const QString first = parent_folder(pdf) + QStringLiteral("/导出图片/page_0.png");
    // The first page on disk proves that the worker is writing, not merely started. After 60
    // seconds the result is null, so callers check the pointer before using it.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(first); }, 60000))
        return nullptr;
    // This gives the dialog opened last, so it has to be taken before another job opens its own.
    return app.window.jobs().progress_dialog();
}

// The conversion's worker.
const Pdf2Png *conversion_job(App &app)
{
    return job_of<Pdf2Png>(app.window, JobKind::Convert);
}

// Waits for the job of kind to start and end; for when another job runs on.
bool job_of_kind_ended(App &app, JobKind kind)
{
    // The worker is null until the job really starts, so its presence is awaited first; && then
    // keeps job_ended from being called when none came.
    return QTest::qWaitFor([&] { return app.window.jobs().worker(kind) != nullptr; }, 60000)
           && job_ended(app.window.jobs().worker(kind));
}

// Waits until the job pressed for is prepared and its box answered, while another job runs on.
bool prepared(App &app)
{
    // The box is part of the wait: preparing may be over while a warning or question is still on
    // the screen.
    const bool done = QTest::qWaitFor(
        [&] { return !app.window.jobs().preparing() && !QApplication::activeModalWidget(); }, 60000);
    // Events go on being handled for another 150 ms, so a box or a job still on its way can show
    // up before the caller checks that there is none.
    QTest::qWait(150);
    return done;
}

// A progress dialog as a job gets it, without a job.
std::shared_ptr<QProgressDialog> shown_progress_dialog(App &app, const QString &text)
{
    // The dialog has no parent widget to delete it, so the caller must hold the returned pointer
    // for as long as the dialog is needed.
    std::shared_ptr<QProgressDialog> dialog = new_progress_dialog(&app.window, app.window.look(), text);
    dialog->show();
    return dialog;
}

// Every value the dialog's bar takes from now on, the reset below the minimum left out.
struct Values {
    // Listening starts here, so values set before construction are not in the list. The spy sits
    // on the bar inside the dialog, which therefore has to exist already.
    explicit Values(QProgressDialog *dialog) : spy(dialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged) {}
    QList<int> seen() const
    {
        QList<int> values;
        for (const QList<QVariant> &change : spy)
            if (change.first().toInt() >= 0)
                values << change.first().toInt();
        return values;
    }
    QSignalSpy spy;
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Shows before this point are not counted, so the moment of construction decides what the
    // count means.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        // False lets the event go on to the widget, which behaves as if it were not watched.
        return false;
    }
};

// Calls look once, just after a progress dialog showing text is shown: the
// look is queued from the show, so it comes before any report of its job.
class DialogShown : public QObject {
public:
    DialogShown(const QString &text, std::function<void(QProgressDialog *)> look)
        : text_(text), look_(std::move(look))
    {
        // The filter is on the application because the dialog does not exist yet when the test
        // starts waiting for it.
        qApp->installEventFilter(this);
    }
    ~DialogShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(object);
        // The text picks out one job's dialog among several. Exchanging look_ for null at once
        // keeps a second show from queuing another call, and giving this as the context drops the
        // queued call if the watcher is destroyed first.
        if (event->type() == QEvent::Show && dialog && dialog->labelText() == text_ && look_)
            QMetaObject::invokeMethod(
                this, [look = std::exchange(look_, nullptr), dialog] { look(dialog); }, Qt::QueuedConnection);
        return false;
    }

private:
    QString text_;
    std::function<void(QProgressDialog *)> look_;
};

// Each page file is a whole PNG of an A4 page at scale 2, and no temporary file is left.
void check_whole_pages(const QString &pdf_folder, int most)
{
    // A failed check returns from this function only: the test is marked as failed, but the
    // caller's next lines still run.
    const QString pages = pdf_folder + QStringLiteral("/导出图片");
    const QStringList written = entries(pages);
    QVERIFY(!written.isEmpty());
    QVERIFY2(written.size() < most, "the conversion should have stopped early");
    for (const QString &name : written) {
        QVERIFY2(is_png_name(name) && page_number_key(name), qPrintable(name));
        const QString path = pages + QLatin1Char('/') + name;
        const PixelSample page = image_info(path);
        QCOMPARE(page.width, 1190);
        QCOMPARE(page.height, 1684);
        // The last pixel lies at the end of the image data, so a right size in the header is not
        // enough to pass. Three values mean a colour without alpha.
        QCOMPARE(pixel_at(path, page.width - 1, page.height - 1).size(), size_t(3));
    }
    // The page folder's own files had to pass the name check above; this loop looks beside the
    // PDF.
    for (const QString &name : entries(pdf_folder))
        QVERIFY2(!name.contains(QStringLiteral(".part")), qPrintable(name));
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Tests share no window: each builds its own App, or
// a working folder for a child process.
class JobsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---------------------------------------------------------------- one dialog per job

    void each_job_has_its_own_dialog()
    {
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        QProgressDialog *conversion = start_conversion(app, long_pdf(docs));
        QVERIFY(conversion);
        // The conversion has already written a page by now, so its first values may be missed. The
        // checks on them below ask only for rising order and an end below 100.
        const Values conversion_values(conversion);

        // A compression of another folder, started while the conversion runs.
        const QString photos = app.work.file(QStringLiteral("photos"));
        make_pages(photos, 7);
        go_to(app.window, QStringLiteral("图片压缩"));
        app.answers.choose(photos);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        // The compression starts once prepared and confirmed: its dialog is looked
        // at as it is shown, before the worker's first report is delivered.
        QProgressDialog *compression = nullptr;
        // Filled in by the callback, since the spy needs a dialog that does not exist yet.
        std::unique_ptr<Values> compression_values;
        bool both_shown = false;
        // The callback writes to the locals above by reference. They are declared before the
        // watcher so that they outlive it.
        DialogShown shown(kZipping, [&](QProgressDialog *dialog) {
            compression = dialog;
            compression_values = std::make_unique<Values>(dialog);
            both_shown = conversion->isVisible() && compression->isVisible();
        });
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        // Waiting for all jobs to settle would wait for the long conversion too, so only the
        // compression is awaited.
        QVERIFY(job_of_kind_ended(app, JobKind::Compress));
        QVERIFY(compression && compression != conversion);
        QCOMPARE(conversion->labelText(), kConverting);
        QCOMPARE(compression->labelText(), kZipping);
        QVERIFY(both_shown);
        // Each of the seven images moves the bar to 100 * done / 7, rounded down: 1 gives 14, 2
        // gives 28, 4 gives 57, and 7 gives 100.
        QCOMPARE(compression_values->seen(), (QList<int>{14, 28, 42, 57, 71, 85, 100}));
        QVERIFY(!compression->isVisible());
        // The conversion goes on in its own dialog, which the other job's end left open.
        QVERIFY(conversion_job(app)->isRunning());
        QVERIFY(conversion->isVisible());
        QCOMPARE(conversion->labelText(), kConverting);

        press(conversion, QStringLiteral("Cancel"));
        QVERIFY(jobs_settled(app.window));
        const QList<int> values = conversion_values.seen();
        QVERIFY(!values.isEmpty());
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        // A last value of 100 would mean that the conversion had finished before Cancel could stop
        // it.
        QVERIFY(values.last() < 100);
        QVERIFY(!conversion->isVisible());
        check_whole_pages(docs, kLongPdfPages);
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("提示")});  // the compression's question only
        QCOMPARE(app.answers.unexpected, 0);
    }

    // ---------------------------------------------------------------- cancel

    void cancel_stops_the_job_data()
    {
        // The word chooses the branch in the test: anything but "button" or "close" goes to the
        // Escape key.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("dialog closed") << "close";
        QTest::newRow("Escape") << "escape";
    }
    void cancel_stops_the_job()
    {
        QFETCH(QString, how);
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        const QString pdf = long_pdf(docs);
        // Started before the conversion, so that its success line would be caught if it were
        // printed.
        StdoutCapture capture;
        QProgressDialog *dialog = start_conversion(app, pdf);
        QVERIFY(dialog && dialog->isVisible());
        // As on a job that has run past the dialog's minimum duration: any new value would show it.
        dialog->setMinimumDuration(0);
        if (how == QLatin1String("button")) {
            press(dialog, QStringLiteral("Cancel"));
        } else if (how == QLatin1String("close")) {
            dialog->close();
        } else {
            dialog->activateWindow();
            // A key press needs the dialog to be the active window, which the window system grants
            // only some time after the request.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        QVERIFY(!dialog->isVisible());
        // Made once the dialog is hidden, so that any show it counts is the dialog coming back.
        const ShowCounter shows(dialog);
        const bool ended = jobs_settled(app.window);
        const QStringList printed = capture.lines();
        QVERIFY(ended);
        QVERIFY(!printed.contains(kExported));
        QCOMPARE(shows.shown, 0);  // the reports that came after did not bring it back
        QVERIFY(!dialog->isVisible());
        QVERIFY(app.answers.boxes.isEmpty());
        QCOMPARE(app.answers.unexpected, 0);
        check_whole_pages(docs, kLongPdfPages);

        // The next conversion of the same file runs to its end with a dialog of its own.
        make_pdf(pdf, Sizes(3, {100, 100}));
        // The window still has the PDF's path, so no file is chosen again. The file now has three
        // small pages, and pages of the cancelled run are still in the folder, so the end is told
        // by the jobs settling and not by a page file.
        press(app.window.centralWidget(), QStringLiteral("pdf转png"));
        QVERIFY(jobs_settled(app.window));
        QVERIFY(!conversion_job(app)->has_failed());
        // Asked for again, because dialog still points to the cancelled job's.
        QVERIFY(!app.window.jobs().progress_dialog()->isVisible());
        QVERIFY(app.answers.boxes.isEmpty());
    }

    void failure_closes_only_that_jobs_dialog()
    {
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        QProgressDialog *conversion = start_conversion(app, long_pdf(docs));
        QVERIFY(conversion);
        // Three pages and a page_3.png that is not an image: the compression fails.
        const QString photos = app.work.file(QStringLiteral("photos"));
        make_pages(photos, 3);
        // The name continues the row of pages made above, so the file is taken as an image to
        // compress and fails only when it is read.
        write_bytes(photos + QStringLiteral("/page_3.png"), "not a picture");
        go_to(app.window, QStringLiteral("图片压缩"));
        app.answers.choose(photos);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        // Two boxes are expected in this order: the question before the compression, then the
        // error that ends it.
        app.answers.answer(ModalAnswerer::Yes);
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(job_of_kind_ended(app, JobKind::Compress));
        QProgressDialog *compression = app.window.jobs().progress_dialog();  // the one opened last
        QVERIFY(compression != conversion);
        // The worker can end before its error box has been shown and answered, so the titles are
        // read only when nothing is left to answer.
        QVERIFY(QTest::qWaitFor([&] { return app.answers.idle(); }, 10000));
        QCOMPARE(app.answers.titles(), (QStringList{QStringLiteral("提示"), QStringLiteral("错误")}));
        QVERIFY2(app.answers.texts().last().contains(QStringLiteral("page_3.png")),
                 qPrintable(app.answers.texts().last()));
        QVERIFY(!compression->isVisible());
        // Were the conversion over by now, its dialog being open or closed would say nothing about
        // the failure of the other job.
        QVERIFY(conversion_job(app)->isRunning());
        QVERIFY(conversion->isVisible());
    }

    // ---------------------------------------------------------------- the dialog window

    void dialog_stays_above_the_main_window()
    {
        App app;
        // Both windows need native handles, since the owner is compared between those and not
        // between the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        const std::shared_ptr<QProgressDialog> shown = shown_progress_dialog(app, kConverting);
        QProgressDialog *dialog = shown.get();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->parentWidget());
        QVERIFY(dialog->windowHandle());
        // This link to the main window is what keeps the dialog above it. The on-top hint refused
        // below would also put it above other programs' windows.
        QCOMPARE(dialog->windowHandle()->transientParent(), app.window.windowHandle());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!dialog->isModal());
        // The main window stays usable and the dialog keeps its owner.
        app.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.window));
        QCOMPARE(dialog->windowHandle()->transientParent(), app.window.windowHandle());
        QVERIFY(dialog->isVisible());
    }

    void label_is_clear_of_the_bar_data()
    {
        // Zero points leaves the application's font as it is.
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("text");
        QTest::newRow("default font") << 0 << kZipping;
        QTest::newRow("12 pt") << 12 << kZipping;
        QTest::newRow("20 pt") << 20 << kZipping;
        // As tall as the text of a font with a large line height.
        QTest::newRow("two lines") << 0 << kZipping + QStringLiteral("\n") + kZipping;
    }
    void label_is_clear_of_the_bar()
    {
        QFETCH(int, points);
        QFETCH(QString, text);
        const QFont normal = QApplication::font();
        QFont font = normal;
        if (points > 0)
            font.setPointSize(points);
        // Set before the window and dialog are built, so that they are laid out with this font
        // from the start.
        QApplication::setFont(font);
        App app;
        const std::shared_ptr<QProgressDialog> shown = shown_progress_dialog(app, text);
        QProgressDialog *dialog = shown.get();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QLabel *label = child_with_text<QLabel>(dialog, text);
        QProgressBar *bar = dialog->findChild<QProgressBar *>();
        QPushButton *cancel = child_with_text<QPushButton>(dialog, QStringLiteral("Cancel"));
        QApplication::setFont(normal);
        QVERIFY(label && bar && cancel);

        QCOMPARE(dialog->labelText(), text);
        QVERIFY(label->isVisible());
        QVERIFY(dialog->width() >= 250 && dialog->height() >= 100);
        QVERIFY(dialog->width() >= dialog->sizeHint().width());
        QVERIFY(dialog->height() >= dialog->sizeHint().height());
        // The geometry is in the dialog's coordinates, so it can be compared with the dialog's
        // rect, the bar and the button.
        const QRect area = label->geometry();
        QVERIFY2(area.height() >= label->sizeHint().height() && area.width() >= label->sizeHint().width(),
                 qPrintable(QStringLiteral("label %1x%2, needs %3x%4")
                                .arg(area.width()).arg(area.height())
                                .arg(label->sizeHint().width()).arg(label->sizeHint().height())));
        QVERIFY(dialog->rect().contains(area));
        // QRect::bottom is the last row inside the rectangle, so the two may touch but not
        // overlap: a label of 30 rows from row 10 ends at 39, and a bar starting at 40 passes.
        QVERIFY2(area.bottom() < bar->geometry().top(),
                 qPrintable(QStringLiteral("label ends at %1, bar starts at %2")
                                .arg(area.bottom()).arg(bar->geometry().top())));
        QVERIFY(bar->geometry().bottom() < cancel->geometry().top());
        QVERIFY(dialog->rect().contains(cancel->geometry()));
    }

    // ---------------------------------------------------------------- refused while converting

    void start_refused_while_its_folder_is_converted_data()
    {
        // The start column holds the text of the button to press; alias tells whether the folder
        // is chosen through a symbolic link.
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("alias");
        QTest::newRow("one-click long image") << "一键长图" << false;
        QTest::newRow("one-click, folder through a link") << "一键长图" << true;
        QTest::newRow("single column") << "开始单列拼接" << false;
        QTest::newRow("matrix") << "开始矩阵拼接" << false;
        QTest::newRow("compression") << "一键压缩" << false;
        QTest::newRow("compression, folder through a link") << "一键压缩" << true;
    }
    void start_refused_while_its_folder_is_converted()
    {
        QFETCH(QString, start);
        QFETCH(bool, alias);
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        QVERIFY(start_conversion(app, long_pdf(docs)));
        QString folder = docs + QStringLiteral("/导出图片");
        if (alias) {
            // The path through the link differs as text but leads to the same folder, so comparing
            // the two strings would not be enough to refuse the start.
            QVERIFY(QFile::link(docs, app.work.file(QStringLiteral("link"))));
            folder = app.work.file(QStringLiteral("link/导出图片"));
        }
        const bool zip = start == QStringLiteral("一键压缩");
        go_to(app.window, zip ? QStringLiteral("图片压缩") : QStringLiteral("图片拼接"));
        app.answers.choose(folder);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        const WindowValues &values = app.window.values();
        // The folder is kept as it was chosen, link included, and the warning below has to name it
        // in that same form.
        QCOMPARE(zip ? values.compression_folder : values.stitch_folder, std::optional<QString>(folder));
        // Read after the folder is chosen, so that the comparison below covers only what the
        // refused start does.
        const QByteArray store = read_bytes(QStringLiteral("data.json"));
        QVERIFY(conversion_job(app)->isRunning());
        if (start == QStringLiteral("开始单列拼接")) {
            press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
            QLineEdit *count = in_stitch_dialog<QLineEdit>(app.window, "count_field");
            count->setText(QStringLiteral("1"));
            // QLineEdit sends textEdited only for a user's typing, not for setText, so it is sent
            // by hand.
            Q_EMIT count->textEdited(QStringLiteral("1"));
            press(stitch_dialog(app.window), start);
        } else if (start == QStringLiteral("开始矩阵拼接")) {
            press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
            QLineEdit *rows = in_stitch_dialog<QLineEdit>(app.window, "rows_field");
            rows->setText(QStringLiteral("1"));
            Q_EMIT rows->textEdited(QStringLiteral("1"));
            press(stitch_dialog(app.window), start);
        } else {
            app.answers.answer(ModalAnswerer::Yes);  // were the compression asked
            press(app.window.centralWidget(), start);
        }
        // The conversion must still be running for the checks that follow, so waiting for all jobs
        // to settle is no use here.
        QVERIFY(prepared(app));
        QVERIFY(conversion_job(app)->isRunning());
        // One warning naming the folder; no question before it, nothing stored, nothing started.
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(folder)
                     && app.answers.texts().first().contains(QStringLiteral("转换")),
                 qPrintable(app.answers.texts().first()));
        QCOMPARE(read_bytes(QStringLiteral("data.json")), store);
        for (const JobKind kind : {JobKind::Long, JobKind::Column, JobKind::Grid, JobKind::Compress})
            QVERIFY(!app.window.jobs().worker(kind));
        for (const QString &output : {kOneClickFolder, kColumnFolder, kGridFolder, kNormalZipFolder})
            QVERIFY2(!QFileInfo::exists(docs + QLatin1Char('/') + output), qPrintable(output));
        // The dialog opened last is still the conversion's, so the refused start opened none.
        QCOMPARE(app.window.jobs().progress_dialog()->labelText(), kConverting);  // no dialog of its own
    }

    void start_of_the_folder_allowed_once_the_conversion_ended()
    {
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        // Forty pages let the conversion end soon, as this test needs it over rather than running.
        QVERIFY(start_conversion(app, long_pdf(docs, 40)));
        QVERIFY(jobs_settled(app.window));
        // No folder is chosen on this panel: the start uses the one the window already has.
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("恭喜")});
    }

    // ---------------------------------------------------------------- quitting

    void quit_declined_keeps_everything_running_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("退出软件") << "退出软件";
        QTest::newRow("我要退出") << "我要退出";
        QTest::newRow("main window closed") << "close";
    }
    void quit_declined_keeps_everything_running()
    {
        QFETCH(QString, way);
        App app;
        const QString docs = app.work.file(QStringLiteral("docs"));
        StdoutCapture capture;
        // A hundred pages leave time to ask and decline, yet can be converted to the end; the last
        // one is page_99.png.
        QProgressDialog *dialog = start_conversion(app, long_pdf(docs, 100));
        QVERIFY(dialog);
        // This button is on the compression panel, while the other one is on the conversion panel
        // where the test already is.
        if (way == QStringLiteral("我要退出"))
            go_to(app.window, QStringLiteral("图片压缩"));
        app.answers.answer(ModalAnswerer::No);
        // QWidget::close gives false when the window refuses to close, which is what a declined
        // question must lead to.
        if (way == QStringLiteral("close"))
            QVERIFY(!app.window.close());
        else
            press(app.window.centralWidget(), way);
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("提示")});
        QCOMPARE(app.answers.texts(), QStringList{kQuitQuestion});
        QVERIFY(app.window.isVisible());
        // No quit is pending: a new event loop runs until it is told to stop.
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(7); });
        // The 7 is only a mark: a loop ended by a pending quit would return without the timer's
        // value.
        QCOMPARE(probe.exec(), 7);

        const bool ended = jobs_settled(app.window);
        const QStringList printed = capture.lines();
        QVERIFY(ended);
        QVERIFY(printed.contains(kExported));
        QVERIFY(QFileInfo::exists(docs + QStringLiteral("/导出图片/page_99.png")));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(app.answers.boxes.size(), 1);
        QCOMPARE(app.answers.unexpected, 0);
    }

    void quit_while_idle_asks_nothing()
    {
        App app;
        const auto shown = shown_progress_dialog(app, kConverting);  // a dialog alone is no running job
        QVERIFY(app.window.close());
        QVERIFY(app.answers.boxes.isEmpty());
    }

    // The program quits in a child process: quitting ends this process's event loops for good.
    void quit_accepted_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("job");
        QTest::newRow("退出软件 during a job") << "button1" << true;
        QTest::newRow("我要退出 during a job") << "button3" << true;
        QTest::newRow("window closed during a job") << "close" << true;
        QTest::newRow("退出软件 with no job") << "button1" << false;
        QTest::newRow("我要退出 with no job") << "button3" << false;
        QTest::newRow("window closed with no job") << "close" << false;
    }
    void quit_accepted()
    {
        QFETCH(QString, way);
        QFETCH(bool, job);
        // The child works in this folder and the PDF is made there too, so the child finds the
        // page folder by a relative path.
        TempWorkDir work;
        QStringList arguments{QStringLiteral("--quit-child"), way};
        if (job)
            arguments << long_pdf(work.path());
        QProcess child;
        child.setWorkingDirectory(work.path());
        // The child is this same test program; its first argument makes main take the other way.
        child.start(QCoreApplication::applicationFilePath(), arguments);
        const bool ended = child.waitForFinished(120000);
        // A child that hangs is ended before the check below leaves the test.
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the program did not quit");
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        const QStringList printed = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Qt prints this when a QThread object is destroyed while its thread still runs, so the
        // worker has to be over before the window goes.
        QVERIFY2(!errors.contains(QStringLiteral("Destroyed while thread")), qPrintable(errors));
        const QStringList boxes = printed.filter(QStringLiteral("BOX "));
        if (!job) {
            QCOMPARE(boxes, QStringList());
            return;
        }
        QCOMPARE(boxes, QStringList{QStringLiteral("BOX 提示 ") + kQuitQuestion});
        // Accepting the quit must cut the conversion short: neither the success line nor all of
        // the pages may appear, yet the pages written have to be whole.
        QVERIFY(!printed.contains(kExported));
        check_whole_pages(work.path(), kLongPdfPages);
    }
};

// The child of quit_accepted: quits one way (button1, button3 or close), once
// the first page is out when a PDF is given, and says Yes to a question.
// Prints every box it saw.
static int quit_child(int argc, char **argv)
{
    QApplication app(argc, argv);
    make_working_files();
    ModalAnswerer answers;
    MainWindow window;
    const QString way = QString::fromLocal8Bit(argv[2]);
    // main has made sure of the second argument; the PDF is optional, and an empty path means
    // quitting with no job.
    const QString pdf = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!pdf.isEmpty()) {
        // Two different answers: the path is for the file chooser opened by the first click, the
        // Yes for the question asked on quitting.
        answers.choose(pdf);
        answers.answer(ModalAnswerer::Yes);
        child_with_text<QPushButton>(window.centralWidget(), QStringLiteral("选择文件"))->click();
        child_with_text<QPushButton>(window.centralWidget(), QStringLiteral("pdf转png"))->click();
    }
    QTimer poll;
    // Quitting from a timer makes it happen inside the running event loop, as a user's click
    // would.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pdf.isEmpty() && !QFileInfo::exists(QStringLiteral("导出图片/page_0.png")))
            return;
        // Stopped before quitting, because the question box runs an event loop of its own in which
        // the timer would fire again.
        poll.stop();
        if (way == QLatin1String("close")) {
            window.close();
            return;
        }
        // The quit button is looked for in the panel on show, so the panel is changed first.
        if (way == QLatin1String("button3"))
            window.show_panel(PanelIndex::Compression);
        in_panel<QPushButton>(window, "quit_button")->click();
    });
    poll.start(20);
    const int code = app.exec();
    // Printed only after the loop has ended, so a box shown at any time up to the quit is in the
    // list.
    for (const ModalAnswerer::Box &box : answers.boxes)
        print_line(QStringLiteral("BOX %1 %2").arg(box.title, box.text));
    return code;
}

int main(int argc, char **argv)
{
    // Decided before a QApplication is made, since quit_child makes its own and a process may have
    // only one. Qt Test must not see this argument either, as it would not know it.
    if (argc >= 3 && QByteArray(argv[1]) == "--quit-child")
        return quit_child(argc, argv);
    QApplication app(argc, argv);
    JobsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_jobs.moc"
