#include "data_folder.h"

#include "failure.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_folder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p, one level at a time, so the failing errno is kept. New levels are
// private to the user, as the base directory rules ask.
int make_folders(const QByteArray &path)
{
    for (int slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? path : path.left(slash);
        if (::mkdir(level.constData(), 0700) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return error;
            if (!is_folder(level))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
    }
}

}  // namespace

QString data_folder_path(const QString &xdg_data_home, const QString &home)
{
    const QString base = !xdg_data_home.isEmpty() && QDir::isAbsolutePath(xdg_data_home)
        ? xdg_data_home
        : home + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/lumarel"));
}

Failure enter_data_folder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        return Failure(Text::tr("无法使用数据文件夹“%1”：那里已有一个同名的文件，不是文件夹。"
                                      "请把这个文件移走或改名，再启动 Lumarel")
                           .arg(folder));
    if (const int error = make_folders(path))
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
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}
