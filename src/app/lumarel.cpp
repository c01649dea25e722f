#include "data_folder.h"
#include "native_path.h"
#include "start.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {

// For the package test, which starts the installed program with no one to
// look: once the event loop runs, print every visible window and end.
void report_windows_and_quit()
{
    if (qEnvironmentVariableIsEmpty("LUMAREL_REPORT_WINDOWS"))
        return;
    QTimer::singleShot(0, qApp, [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            QString text = window->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(window))
                text += QStringLiteral("\t") + box->text().replace(QLatin1Char('\n'), QLatin1String("\\n"));
            std::printf("window\t%dx%d\t%s\t%s\n", window->width(), window->height(),
                        window->windowIcon().isNull() ? "no-icon" : "icon", text.toUtf8().constData());
        }
        std::fflush(stdout);
        // Ends every running loop, a box's too.
        QCoreApplication::exit(0);
    });
}
Q_COREAPP_STARTUP_FUNCTION(report_windows_and_quit)

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMAREL_APP_ID));
    // Started from the application menu (the desktop entry passes the option)
    // the working files go to the per-user data folder, not the home folder.
    if (take_option(argc, argv, "--data-folder")) {
        // Their bytes as the system gave them: a home whose name is not UTF-8 stays found.
        const QByteArray home = qgetenv("HOME");
        const Failure failure = enter_data_folder(data_folder_path(
            path_from_native(qgetenv("XDG_DATA_HOME")), home.isEmpty() ? QDir::homePath() : path_from_native(home)));
        if (failure) {
            enable_high_dpi();
            QApplication app(argc, argv);
            use_qt_chinese();
            QMessageBox::warning(nullptr, QStringLiteral("错误"), readable_text(failure.reason()));
            return 1;
        }
    }
    return lumarel_main(argc, argv);
}
