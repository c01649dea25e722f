// What the window tells while and after a job runs: it keeps answering while
// a damaged PDF is repaired off its thread, and after a job that wrote files
// one line says what and where, with a button that opens the folder.
#include "native_path.h"
#include "paths.h"
#include "support_gui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {

QLabel *completion_text(MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("completion_text"));
}

bool line_shown(MainWindow &window)
{
    const QLabel *text = completion_text(window);
    return text && text->isVisibleTo(&window) && window.statusBar()->isVisible();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Picks path with the panel's chooser button, as the user would.
void choose(App &app, const char *button, const QString &path)
{
    app.answers.choose(path);
    in_panel<QPushButton>(app.window, button)->click();
}

}  // namespace

class WindowFeedbackTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Offscreen, Qt has no launcher: the URL is taken where openUrl hands it on.
    void record_url(const QUrl &url) { opened_ << url; }

private Q_SLOTS:
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record_url"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // MuPDF takes seconds to repair a PDF without its cross-reference table;
    // meanwhile the window repaints and its timers run.
    void answers_while_a_damaged_pdf_opens()
    {
        App app;
        make_pdf_without_xref(app.work.file("damaged.pdf"), 100000);
        choose(app, "choose_file_button", app.work.file("damaged.pdf"));
        QWidget *panel = app.window.centralWidget();
        PaintCounter counter;
        panel->installEventFilter(&counter);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            if (app.window.jobs().preparing()) {
                ++ticks;
                panel->update();
            }
        });
        timer.start(10);
        in_panel<QPushButton>(app.window, "convert_button")->click();
        QVERIFY(app.window.jobs().preparing());
        QTRY_VERIFY_WITH_TIMEOUT(!app.window.jobs().preparing(), 600000);
        timer.stop();
        QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
        QVERIFY2(counter.paints > 3, qPrintable(QString::number(counter.paints)));
        // Then it converts; a hundred thousand pages are not waited for.
        QProgressDialog *progress = app.window.jobs().progress_dialog();
        QVERIFY(progress);
        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancel->click();
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.unexpected, 0);
        QVERIFY2(!line_shown(app.window), qPrintable(completion_text(app.window)->toolTip()));  // stopped: no word of files written
    }

    // A start pressed while another job's PDF still opens waits its turn
    // instead of being lost, and quitting meanwhile asks first.
    void a_start_waits_while_another_opens()
    {
        App app;
        make_pdf_without_xref(app.work.file("damaged.pdf"), 100000);
        const QString pictures = app.work.file("pictures");
        QVERIFY(QDir().mkpath(pictures));
        make_image(pictures + "/page_0.png", 40, 30);
        choose(app, "choose_file_button", app.work.file("damaged.pdf"));
        in_panel<QPushButton>(app.window, "convert_button")->click();
        QVERIFY(app.window.jobs().preparing());

        app.answers.answer(ModalAnswerer::No);
        in_panel<QPushButton>(app.window, "quit_button")->click();
        QCOMPARE(app.answers.texts(), QStringList{QStringLiteral("任务还在运行，确定要退出吗？")});
        QVERIFY(app.window.isVisible());

        go_to(app.window, QStringLiteral("图片压缩"));
        choose(app, "choose_folder_button", pictures);
        app.answers.answer(ModalAnswerer::Yes);  // the compression's confirmation
        in_panel<QPushButton>(app.window, "compress_button")->click();
        QVERIFY(app.window.jobs().preparing());
        QTRY_VERIFY_WITH_TIMEOUT(job_of<ZipPng>(app.window, JobKind::Compress), 600000);
        // The conversion of a hundred thousand pages is not waited for.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(top))
                if (progress->labelText().contains(QStringLiteral("pdf")))
                    progress->findChild<QPushButton *>()->click();
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles().size(), 2);  // the quit question and the confirmation
        QCOMPARE(app.answers.unexpected, 0);
        QVERIFY(QFileInfo::exists(app.work.file("普通图(压缩后)/page_0.jpg")));
    }

    // A conversion ends with the line, whose button opens the page folder;
    // the window grows by the line and shrinks back when the panel changes.
    void conversion_says_where_its_pages_went()
    {
        App app;
        const QString pdf = app.work.file("报告.pdf");
        make_pdf(pdf, {{100, 120}, {100, 120}, {100, 120}});
        const QSize design = app.window.size();
        QVERIFY(!line_shown(app.window));
        choose(app, "choose_file_button", pdf);
        in_panel<QPushButton>(app.window, "convert_button")->click();
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY(line_shown(app.window));
        const QString folder_name = file_name(app.work.path());
        QCOMPARE(completion_text(app.window)->toolTip().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("已导出 3 页 → %1/导出图片").arg(folder_name));
        QCOMPARE(app.window.width(), design.width());
        QVERIFY(app.window.height() > design.height());
        // The panel keeps its place and size above the line.
        QCOMPARE(app.window.centralWidget()->geometry(), QRect(QPoint(0, 0), design));

        opened_.clear();
        app.window.findChild<QPushButton *>(QStringLiteral("open_folder_button"))->click();
        QCOMPARE(opened_.size(), 1);
        QCOMPARE(opened_.front(), QUrl::fromLocalFile(app.work.file("导出图片")));

        go_to(app.window, QStringLiteral("图片拼接"));
        QVERIFY(!line_shown(app.window));
        QCOMPARE(app.window.size(), design);
    }

    // The one-click long image keeps its box, then shows the line; a job that
    // fails shows its box and no line, and the next job clears the last line.
    void long_image_box_then_line_and_no_line_after_a_failure()
    {
        App app;
        const QString pages = app.work.file("导出图片");
        QVERIFY(QDir().mkpath(pages));
        make_image(pages + "/page_0.png", 40, 30);
        make_image(pages + "/page_1.png", 40, 30);
        go_to(app.window, QStringLiteral("图片拼接"));
        choose(app, "choose_folder_button", pages);
        app.answers.answer(ModalAnswerer::Yes);
        StdoutCapture printed;
        in_panel<QPushButton>(app.window, "long_image_button")->click();
        QVERIFY(jobs_settled(app.window));
        QVERIFY(app.window.isEnabled());  // it took no input while it ran, as in the foreground
        // It has no progress to show, so no progress pair is printed.
        const QStringList lines = printed.lines();
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^\\d+ \\d+$"))).isEmpty(), qPrintable(lines.join('|')));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("恭喜")});
        QCOMPARE(app.answers.texts().front(), QStringLiteral("长图生成成功，请到pdf同路径的“一键长图”文件夹查看"));
        QVERIFY(line_shown(app.window));
        QVERIFY(completion_text(app.window)->toolTip().startsWith(
            QStringLiteral("已生成长图 → %1/一键长图").arg(file_name(app.work.path()))));

        // A page that is not an image: the stitch fails by name.
        write_bytes(pages + "/page_2.png", "not a picture");
        app.answers.answer(ModalAnswerer::Yes);
        in_panel<QPushButton>(app.window, "long_image_button")->click();
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles().size(), 2);
        QVERIFY(app.answers.titles().back() != QStringLiteral("恭喜"));
        QVERIFY(!line_shown(app.window));
    }

private:
    QList<QUrl> opened_;
};

QTEST_MAIN(WindowFeedbackTest)
#include "test_window_feedback.moc"
