// Takes the README's screenshots from the real window:
//   lumarel-shots OUTPUT_DIR [SUFFIX]   (run under an X server, e.g. xvfb-run)
// SUFFIX goes before ".png" in every name, for the shots at other scales.
#include "boxes.h"
#include "password_prompt.h"
#include "support_gui.h"
#include "tool.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>

static void settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

static void shoot(QWidget *window, const QString &file)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window->winId());
    if (!shot.save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

int main(int argc, char **argv)
{
    enable_high_dpi();  // as the program starts
    QApplication app(argc, argv);
    use_qt_chinese();  // as the program starts
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: lumarel-shots OUTPUT_DIR [SUFFIX]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString suffix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();  // may be empty
    const auto name = [&](const char *base) { return out + QLatin1Char('/') + QLatin1String(base) + suffix + QStringLiteral(".png"); };
    TempWorkDir work;
    make_working_files();
    QDir().mkpath(work.file(QStringLiteral("docs")));
    const QString pdf = work.file(QStringLiteral("docs/report.pdf"));
    make_pdf(pdf, std::vector<std::pair<int, int>>(300, {595, 842}));

    MainWindow window;
    // Typed, as the user would: the path in force follows the field's edits.
    auto *field = in_panel<QLineEdit>(window, "pdf_path_field");
    field->clear();
    QTest::keyClicks(field, pdf);
    shoot(&window, name("panel-conversion"));

    in_panel<QPushButton>(window, "convert_button")->click();
    settle(600);
    if (QProgressDialog *progress = window.jobs().progress_dialog())
        shoot(progress, name("progress"));
    while (window.busy())
        settle(100);
    // The line that says where the pages went, below the panel.
    shoot(&window, name("panel-done"));

    window.show_panel(PanelIndex::Stitching);
    shoot(&window, name("panel-stitching"));
    window.show_stitch_dialog(StitchDialogKind::Column);
    shoot(stitch_dialog(window), name("dialog-single-column"));
    window.show_stitch_dialog(StitchDialogKind::Grid);
    shoot(stitch_dialog(window), name("dialog-matrix"));
    stitch_dialog(window)->close();

    window.show_panel(PanelIndex::Compression);
    shoot(&window, name("panel-compression"));

    window.findChild<QAction *>(QStringLiteral("instructions_action"))->trigger();
    const QList<QDialog *> dialogs = window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs)
        if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("使用说明"))
            shoot(dialog, name("dialog-notice"));

    // A question: Qt's own Yes and No, in Chinese as the rest of the window.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shoot(box, name("dialog-question"));
            box->reject();
        }
    });
    warning_box(&window, kErrorTitle, QStringLiteral("亲，确认使用上次的路径？"), ButtonSet::Conversion);

    // The password prompt of a locked PDF, after a wrong password, a few characters typed.
    QTimer::singleShot(0, [&] {
        QWidget *prompt = QApplication::activeModalWidget();
        if (prompt && prompt->objectName() == QLatin1String("password_prompt")) {
            prompt->findChild<QLineEdit *>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
            shoot(prompt, name("dialog-password"));
            prompt->close();
        }
    });
    ask_password(&window, window.look(), pdf, true);
    return 0;
}
