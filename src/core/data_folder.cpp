/*
 * Chooses the per-user data folder, makes it the working directory and strips a given option from
 * the argument list. Entering the folder changes the whole process, so relative paths resolve
 * there from then on.
 */
#include "data_folder.h"

#include "failure.h"
#include "native_path.h"
#include "paths.h"
#include "text.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString data_folder_path(const QString &xdg_data_home, const QString &home)
{
    const QString base = !xdg_data_home.isEmpty() && QDir::isAbsolutePath(xdg_data_home)
        ? xdg_data_home
        : home + QStringLiteral("/.local/share");
    // cleanPath removes doubled separators: "/data/" gives "/data/lumarel".
    return QDir::cleanPath(base + QStringLiteral("/lumarel"));
}

Failure enter_data_folder(const QString &folder)
{
    const QByteArray path = native_path(folder);
    // Checked first so that the user reads what is in the way, not a bare system error.
    if (path_exists(folder) && !is_folder(folder))
        return Failure(Text::tr("无法使用数据文件夹“%1”：那里已有一个同名的文件，不是文件夹。"
                                      "请把这个文件移走或改名，再启动 Lumarel")
                           .arg(folder));
    // New levels are private to the user, as the base directory rules ask.
    if (const int error = make_folder_path(folder, 0700))
        return Failure::from_errno(Text::tr("无法创建数据文件夹"), folder, error);
    if (::chdir(path.constData()) != 0)
        return Failure::from_errno(Text::tr("无法进入数据文件夹"), folder, errno);
    return Failure();
}

bool take_option(int &argc, char **argv, const char *option)
{
    if (argc < 1)
        return false;
    bool found = false;
    int kept = 1;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], option) == 0) {
            found = true;
            continue;
        }
        options_end = options_end || std::strcmp(argv[i], "--") == 0;
        // Kept arguments move down over the removed ones in their order. With option "-x", the
        // list prog -x a -- -x becomes prog a -- -x and argc drops from 5 to 4.
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}
