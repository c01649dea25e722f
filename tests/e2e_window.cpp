// The whole road of one request in a real X window: convert a PDF, stitch
// its pages three ways, compress them, check every folder and data.json.
// Run under xvfb-run with the xcb platform.
#include "boxes.h"
#include "page_order.h"
#include "settings.h"
#include "support_gui.h"
#include "tool.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QtTest>

static QPushButton *button(QWidget *parent, const QString &text)
{
    // Hidden buttons with the same text are passed over; null means that none is visible.
    for (QPushButton *candidate : parent->findChildren<QPushButton *>())
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    return nullptr;
}

template <class W = QPushButton>
static W *named(MainWindow &window, const char *name)
{
    return in_panel<W>(window, name);
}

// The job of kind has run and ended.
template <class W>
static bool ended(MainWindow &window, JobKind kind)
{
    // No job of this kind yet gives false rather than an error.
    const W *job = job_of<W>(window, kind);
    return job && job->isFinished();
}

static QStringList files_in(const QString &dir)
{
    // Sorted by name, so whole lists can be compared; hidden files are left out.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

static void type_into(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // Selected first so that the keys replace what the field already holds. Key clicks also bring
    // textEdited, which setText does not.
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Each case works in a temporary folder of its own. The two about ending the program run it as a
// child process, because they check how a whole process exits.
class EndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void road_of_one_request();
    void quitting_during_a_conversion_exits_cleanly();
    void closing_the_window_ends_the_program_during_a_job();
    void locked_pdf_asks_in_a_modal_prompt();
};

void EndToEnd::road_of_one_request()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TempWorkDir work;
    make_working_files();
    // The space and the Chinese characters take every path, including those kept in data.json,
    // through the name conversions.
    const QString docs = work.file(QStringLiteral("docs 文档"));
    QDir().mkpath(docs);
    const QString pdf = docs + QStringLiteral("/报告.pdf");
    // render_page draws at scale 2, so each 200 x 300 page becomes a 400 x 600 image; the sizes
    // checked below follow from that.
    make_pdf(pdf, std::vector<std::pair<int, int>>(6, {200, 300}));
    const QString pages = docs + QStringLiteral("/导出图片");

    // Answers are queued ahead of the click that leads to a dialog, so one is ready whenever it
    // opens.
    ModalAnswerer modal;
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Conversion.
    modal.choose(pdf);
    named(window, "choose_file_button")->click();
    QCOMPARE(named<QLineEdit>(window, "pdf_path_field")->text(), pdf);
    named(window, "convert_button")->click();
    QVERIFY(jobs_settled(window));
    QVERIFY(ended<Pdf2Png>(window, JobKind::Convert));
    // The worker may end before its queued reports arrive: wait for the dialog itself.
    QProgressDialog *progress = window.jobs().progress_dialog();
    QVERIFY(progress);
    QTRY_VERIFY(!progress->isVisible());
    QCOMPARE(progress->value(), -1);  // reset after reaching 100, and hidden
    QCOMPARE(progress->windowHandle()->transientParent(), window.windowHandle());
    QCOMPARE(files_in(pages).size(), 6);
    QCOMPARE(image_info(pages + QStringLiteral("/page_5.png")).width, 400);

    // Stitching panel shows the page images; one-click long image.
    button(window.centralWidget(), QStringLiteral("图片拼接"))->click();
    // The stitching panel has taken over the conversion's output folder without anyone choosing
    // it.
    QCOMPARE(named<QLineEdit>(window, "folder_field")->text(), docs + QStringLiteral("/导出图片"));
    modal.answer(ModalAnswerer::Enter);
    named(window, "long_image_button")->click();
    QVERIFY(jobs_settled(window));  // the box comes when the image is written
    QCOMPARE(modal.boxes.size(), 1);
    QCOMPARE(modal.boxes.last().title, QStringLiteral("恭喜"));
    QCOMPARE(files_in(docs + QStringLiteral("/一键长图")), QStringList{QStringLiteral("page_0.png")});
    QCOMPARE(image_info(docs + QStringLiteral("/一键长图/page_0.png")).height, 6 * 600);

    // Single column, four pages per image.
    named(window, "custom_stitch_button")->click();
    QDialog *dialog = stitch_dialog(window);
    QVERIFY(dialog && dialog->windowTitle() == QStringLiteral("自定义拼接"));
    type_into(in_stitch_dialog<QLineEdit>(window, "count_field"), QStringLiteral("4"));
    in_stitch_dialog<QPushButton>(window, "column_start_button")->click();
    QVERIFY(jobs_settled(window));
    QVERIFY(ended<GenLongPng>(window, JobKind::Column));
    const QString column = docs + QStringLiteral("/单列长图");
    // Six pages by fours leave two over, and the second image is only as high as those: 1200 rows,
    // not 2400.
    QCOMPARE(files_in(column), (QStringList{QStringLiteral("page_0.png"), QStringLiteral("page_1.png")}));
    QCOMPARE(image_info(column + QStringLiteral("/page_0.png")).height, 4 * 600);
    QCOMPARE(image_info(column + QStringLiteral("/page_1.png")).height, 2 * 600);

    // Matrix, 2 x 2 with a gap of 5.
    button(dialog, QStringLiteral("矩阵拼接"))->click();
    // Looked up again, because the button may have replaced the dialog that the old pointer names.
    dialog = stitch_dialog(window);
    QVERIFY(dialog && dialog->windowTitle() == QStringLiteral("矩阵拼接"));
    type_into(in_stitch_dialog<QLineEdit>(window, "rows_field"), QStringLiteral("2"));
    type_into(in_stitch_dialog<QLineEdit>(window, "columns_field"), QStringLiteral("2"));
    type_into(in_stitch_dialog<QLineEdit>(window, "gap_field"), QStringLiteral("5"));
    in_stitch_dialog<QPushButton>(window, "grid_start_button")->click();
    QVERIFY(jobs_settled(window));
    QVERIFY(ended<GenLongPng2>(window, JobKind::Grid));
    const QString grid = docs + QStringLiteral("/矩阵长图");
    QCOMPARE(files_in(grid).size(), 2);
    const PixelSample full = image_info(grid + QStringLiteral("/page_0.png"));
    // Gaps lie only between cells, so two columns have one gap, 805 in all, and two rows make
    // 1205.
    QCOMPARE(full.width, 2 * 400 + 5);
    QCOMPARE(full.height, 2 * 600 + 5);
    // The last two pages fill a single row, which brings no gap and no empty second row.
    QCOMPARE(image_info(grid + QStringLiteral("/page_1.png")).height, 600);
    dialog->close();

    // Compression of the page images at 720p (pages are 400 wide: kept).
    button(window.centralWidget(), QStringLiteral("图片压缩"))->click();
    // The field names the single-column folder although the matrix ran after it, so the page
    // images have to be chosen by hand.
    QCOMPARE(named<QLineEdit>(window, "folder_field")->text(), docs + QStringLiteral("/单列长图"));
    modal.choose(pages);
    named(window, "choose_folder_button")->click();
    QCOMPARE(named<QLineEdit>(window, "folder_field")->text(), pages);
    auto *width_box = named<QComboBox>(window, "width_box");
    width_box->setCurrentIndex(1);
    // Qt sends textActivated only for a choice made by the user; setCurrentIndex does not cause
    // it, so it is emitted here.
    Q_EMIT width_box->textActivated(width_box->currentText());
    modal.answer(ModalAnswerer::Enter);
    named(window, "compress_button")->click();
    QVERIFY(jobs_settled(window));
    QCOMPARE(modal.boxes.last().title, QStringLiteral("提示"));
    QVERIFY(ended<ZipPng>(window, JobKind::Compress));
    const QString zipped = docs + QStringLiteral("/720P图(压缩后)");
    QCOMPARE(files_in(zipped).size(), 6);
    QCOMPARE(image_info(zipped + QStringLiteral("/page_0.jpg")).width, 400);
    QCOMPARE(modal.unexpected, 0);

    // Read while the window is still open, so the settings must already be on disk without waiting
    // for exit.
    QFile store(QStringLiteral("data.json"));
    QVERIFY(store.open(QIODevice::ReadOnly));
    // Compared byte for byte: key order, spacing and quoting count too. picture_type and zip_num
    // must be there although no step above edits them.
    const QByteArray expected = "{\"pdf_path\": " + settings_quote(pdf) +
                                ", \"dialog_line_edit1_value\": \"4\", \"dialog_line_edit2_value\": \"2\", "
                                "\"dialog_line_edit3_value\": \"2\", \"dialog_line_edit4_value\": \"5\", "
                                "\"width_model\": \"720p\", \"picture_type\": \"jpg\", \"zip_num\": \"92\", "
                                "\"pdf_dir2\": " + settings_quote(pages) + "}";
    QCOMPARE(store.readAll(), expected);
}

// The child process: converts a long PDF, presses 我要退出 once the first page
// is out and answers Yes to the one question that the running job brings.
static int quit_child(int argc, char **argv)
{
    QApplication app(argc, argv);
    make_working_files();
    ModalAnswerer answers;
    answers.answer(ModalAnswerer::Yes);
    MainWindow window;
    type_into(named<QLineEdit>(window, "pdf_path_field"), QString::fromLocal8Bit(argv[2]));
    named(window, "convert_button")->click();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The relative path works because the child's working directory is the folder of the PDF.
        // save_png renames a finished file into place, so seeing the name means the first page is
        // complete.
        if (QFileInfo::exists(QStringLiteral("导出图片/page_0.png"))) {
            // Stopped before the click, since the question box runs an event loop in which the
            // timer would fire again and press the button twice.
            poll.stop();
            window.show_panel(PanelIndex::Compression);
            named(window, "quit_button")->click();
        }
    });
    poll.start(20);
    const int code = app.exec();
    const bool asked_once = answers.boxes.size() == 1 && answers.boxes[0].text == QStringLiteral("任务还在运行，确定要退出吗？");
    // 3 marks a run in which the question was missing, different or repeated; the parent accepts
    // only 0.
    return asked_once ? code : 3;
}

void EndToEnd::quitting_during_a_conversion_exits_cleanly()
{
    TempWorkDir work;
    const QString pdf = work.file(QStringLiteral("long.pdf"));
    // Enough pages that the job is still running when the first image is noticed.
    make_pdf(pdf, std::vector<std::pair<int, int>>(400, {595, 842}));
    QProcess child;
    child.setWorkingDirectory(work.path());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-child"), pdf});
    QVERIFY(child.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Qt prints this when a QThread object goes away before its thread has ended; ~Pdf2Png
    // requests interruption and waits to prevent that.
    QVERIFY2(!errors.contains(QStringLiteral("Destroyed while thread")), qPrintable(errors));

    const QStringList written = files_in(work.file(QStringLiteral("导出图片")));
    QVERIFY(!written.isEmpty());
    QVERIFY2(written.size() < 400, "the conversion should have stopped early");
    for (const QString &name : written) {
        QVERIFY2(is_png_name(name), qPrintable(name));  // no temporary file left behind
        const PixelSample page = image_info(work.file(QStringLiteral("导出图片/") + name));
        // The page width of 595 at scale 2.
        QCOMPARE(page.width, 1190);
        // The bottom row is stored last in a PNG, so a file cut short would lack it.
        QVERIFY(!pixel_at(work.file(QStringLiteral("导出图片/") + name), 0, page.height - 1).empty());
    }
}

// The child process: a job's progress dialog is open when the user closes the main window.
static int close_child(int argc, char **argv)
{
    QApplication app(argc, argv);
    make_working_files();
    MainWindow window;
    // A second top-level window: Qt quits when the last one closes, so this dialog left open could
    // keep app.exec running.
    const auto progress = new_progress_dialog(&window, window.look(), QStringLiteral("正在压缩图片, 请稍后"));
    progress->show();
    QTimer::singleShot(500, &window, &QWidget::close);
    return app.exec();
}

void EndToEnd::closing_the_window_ends_the_program_during_a_job()
{
    TempWorkDir work;
    QProcess child;
    child.setWorkingDirectory(work.path());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--close-child")});
    const bool ended = child.waitForFinished(20000);
    // Killed before the check, because a failing QVERIFY2 returns from the function at once.
    if (!ended)
        child.kill();
    QVERIFY2(ended, "the program kept running with only its progress dialog open");
    QCOMPARE(child.exitCode(), 0);
}

// The password prompt as a window of its own over the main one, its
// characters hidden on the screen; a wrong password asks again.
void EndToEnd::locked_pdf_asks_in_a_modal_prompt()
{
    TempWorkDir work;
    make_working_files();
    const QString pdf = work.file(QStringLiteral("locked.pdf"));
    make_pdf(pdf, std::vector<std::pair<int, int>>(2, {200, 300}), QStringLiteral("s3cret"));
    ModalAnswerer modal;
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    modal.choose(pdf);
    named(window, "choose_file_button")->click();

    // Each prompt as it comes up, before the answerer types: what the screen
    // would show of a typed password, and whether it stands over the window.
    QStringList shown;
    bool over_window = true;
    // Each prompt is looked at once; clearing its field again could wipe what the answerer has
    // typed.
    QSet<QWidget *> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget *prompt = QApplication::activeModalWidget();
        if (!prompt || prompt->objectName() != QLatin1String("password_prompt") || !prompt->isVisible()
            || seen.contains(prompt))
            return;
        seen.insert(prompt);
        auto *field = prompt->findChild<QLineEdit *>(QStringLiteral("password_field"));
        field->setText(QStringLiteral("peek"));
        // displayText is the text as drawn, with mask characters in place of the letters when the
        // field hides them.
        shown << field->displayText();
        field->clear();
        over_window = over_window && prompt->windowHandle()->transientParent() == window.windowHandle();
    });
    look.start(2);
    // The first password is wrong, so the prompt must come twice, as the two titles below confirm.
    modal.type_password(QStringLiteral("secret"));
    modal.type_password(QStringLiteral("s3cret"));
    named(window, "convert_button")->click();
    QVERIFY(jobs_settled(window));
    QVERIFY(ended<Pdf2Png>(window, JobKind::Convert));
    QCOMPARE(modal.titles(), (QStringList {QStringLiteral("输入密码"), QStringLiteral("输入密码")}));
    QVERIFY(over_window);
    QVERIFY(!shown.isEmpty());
    // Four characters without the word itself: one mask character per letter, not an empty
    // display.
    for (const QString &text : shown)
        QVERIFY2(text.size() == 4 && !text.contains(QLatin1String("peek")), qPrintable(text));
    QCOMPARE(files_in(work.file(QStringLiteral("导出图片"))).size(), 2);
}

int main(int argc, char **argv)
{
    // The children are picked out before the QApplication below, since each makes its own and a
    // process may have only one.
    if (argc == 3 && QByteArray(argv[1]) == "--quit-child")
        return quit_child(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--close-child")
        return close_child(argc, argv);
    QApplication app(argc, argv);
    EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_window.moc"
