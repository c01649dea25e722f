// Takes the README's screenshots from the real window:
//   lumarel-shots OUTPUT_DIR      (run under an X server, e.g. xvfb-run)
#include "main.h"
#include "support.h"
#include "tool.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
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
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumarel-shots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    TempWorkDir work;
    make_working_files();
    QDir().mkpath(work.file(QStringLiteral("docs")));
    const QString pdf = work.file(QStringLiteral("docs/report.pdf"));
    make_pdf(pdf, std::vector<std::pair<int, int>>(300, {595, 842}));

    PdfMain window;
    window.pdf_path = pdf;
    window.line_edit1_1->setText(pdf);
    shoot(&window, out + QStringLiteral("/panel-conversion.png"));

    window.do_convert();
    settle(600);
    if (window.progress)
        shoot(window.progress.get(), out + QStringLiteral("/progress.png"));
    while (window.my_dialog1_1 && window.my_dialog1_1->isRunning())
        settle(100);

    window.show_frame2();
    shoot(&window, out + QStringLiteral("/panel-stitching.png"));
    window.show_dialog1();
    shoot(window.dialog1, out + QStringLiteral("/dialog-single-column.png"));
    window.show_dialog2();
    shoot(window.dialog2, out + QStringLiteral("/dialog-matrix.png"));
    window.dialog2->close();

    window.show_frame3();
    shoot(&window, out + QStringLiteral("/panel-compression.png"));

    window.notice_dialog();
    const QList<QDialog *> dialogs = window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs)
        if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("使用说明"))
            shoot(dialog, out + QStringLiteral("/dialog-notice.png"));
    return 0;
}
