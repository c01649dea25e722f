// Takes the README's screenshots from the real window:
//   lumarel-shots OUTPUT_DIR [SUFFIX]   (run under an X server, e.g. xvfb-run)
// SUFFIX goes before ".png" in every name, for the shots at other scales.
#include "main.h"
#include "support_gui.h"
#include "tool.h"

#include <QApplication>
#include <QMessageBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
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

    PdfMain window;
    window.pdf_path = pdf;
    window.line_edit1_1->setText(pdf);
    shoot(&window, name("panel-conversion"));

    window.do_convert();
    settle(600);
    if (window.progress)
        shoot(window.progress.get(), name("progress"));
    while (window.my_dialog1_1 && window.my_dialog1_1->isRunning())
        settle(100);

    window.show_frame2();
    shoot(&window, name("panel-stitching"));
    window.show_dialog1();
    shoot(window.dialog1, name("dialog-single-column"));
    window.show_dialog2();
    shoot(window.dialog2, name("dialog-matrix"));
    window.dialog2->close();

    window.show_frame3();
    shoot(&window, name("panel-compression"));

    window.notice_dialog();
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
    window.warning_box(QStringLiteral("错误"), QStringLiteral("亲，确认使用上次的路径？"), UI::ConversionSet);

    // The password prompt of a locked PDF, after a wrong password, a few characters typed.
    QTimer::singleShot(0, [&] {
        QWidget *prompt = QApplication::activeModalWidget();
        if (prompt && prompt->objectName() == QLatin1String("password_prompt")) {
            prompt->findChild<QLineEdit *>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
            shoot(prompt, name("dialog-password"));
            prompt->close();
        }
    });
    window.ask_password(pdf, true);
    return 0;
}
