#include "start.h"

#include "diagnostics.h"
#include "main_window.h"
#include "settings.h"
#include "tools_png.h"

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Whatever the user keeps under the name stays, but a link is not ours: it
// is replaced by our own file, so nothing is created where it points.
bool needs_making(const char *name)
{
    struct stat info {};
    return ::lstat(name, &info) != 0 || S_ISLNK(info.st_mode);
}

}  // namespace

void make_working_files()
{
    if (needs_making("data.json") && settings_replace_file(QStringLiteral("data.json"), "{}"))
        std::fprintf(stderr, "lumarel: cannot create data.json, settings will not be kept\n");
    if (needs_making("tools.png")
        && settings_replace_file(QStringLiteral("tools.png"), QByteArray::fromBase64(QByteArray(img))))
        std::fprintf(stderr, "lumarel: cannot create tools.png, windows will have no icon\n");
}

void enable_high_dpi()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    // Fractional factors as they are: 125 % and 150 % screens are not rounded to 100 % or 200 %.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void use_qt_chinese()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    static QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(&qt_texts);
}

int lumarel_main(int argc, char **argv)
{
    make_working_files();
    enable_high_dpi();
    QApplication app(argc, argv);
    send_diagnostics_to_stdout();
    use_qt_chinese();
    MainWindow window;
    return app.exec();
}
