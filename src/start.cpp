/*
 * Readies the current directory and runs the Qt application. A missing data.json or tools.png is
 * created first and an existing one is left as it is; the high-DPI settings follow, then the
 * application object, the main window and the event loop.
 */
#include "start.h"

#include "main.h"
#include "tools_png.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

void make_working_files()
{
    if (!QFileInfo::exists(QStringLiteral("data.json"))) {
        QFile file(QStringLiteral("data.json"));
        // 2 is the length of {}; a short write counts as failure too, and startup goes on
        // regardless.
        if (!file.open(QIODevice::WriteOnly) || file.write("{}") != 2)
            std::fprintf(stderr, "lumarel: cannot create data.json, settings will not be kept\n");
    }
    if (!QFileInfo::exists(QStringLiteral("tools.png"))) {
        QFile file(QStringLiteral("tools.png"));
        const QByteArray bytes = QByteArray::fromBase64(QByteArray(img));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "lumarel: cannot create tools.png, windows will have no icon\n");
    }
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

int lumarel_main(int argc, char **argv)
{
    make_working_files();
    // Qt needs the scaling settings before the application object is constructed.
    enable_high_dpi();
    QApplication app(argc, argv);
    PdfMain window;
    return app.exec();
}
