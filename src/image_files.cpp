#include "image_files.h"

#include "folders.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Only a regular file (links followed) is opened, and first only for its
// signature: a pipe would block open() and a device would feed a decoder
// forever; a file of another format under a PNG name goes no further.
ImageCheck check_image_file(const QByteArray &native, bool jpeg_allowed)
{
    ImageCheck check;
    const QString other = jpeg_allowed ? QStringLiteral("不是png或jpg图片（文件里是别的格式）")
                                       : QStringLiteral("不是png图片（文件里是别的格式）");
    const QString special = QStringLiteral("不是普通文件，而是文件夹、设备、管道或指向它们的链接");
    struct stat info;
    if (::stat(native.constData(), &info) != 0) {
        check.cause = errno;
    } else if (!S_ISREG(info.st_mode)) {
        check.problem = special;
        return check;
    }
    const int fd = check.cause ? -1 : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && !check.cause)
        check.cause = errno;
    if (check.cause) {
        check.problem = system_error_text(check.cause).section(QLatin1Char('\n'), 0, 0);
        return check;
    }
    unsigned char head[8] = {};
    ssize_t got = 0;
    struct stat opened;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);  // swapped since stat?
    if (regular) {
        do
            got = ::read(fd, head, sizeof head);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            check.cause = errno;
    }
    ::close(fd);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!regular)
        check.problem = special;
    else if (check.cause)
        check.problem = system_error_text(check.cause).section(QLatin1Char('\n'), 0, 0);
    else if (got == 0)
        check.problem = QStringLiteral("是一个空文件，不是图片");
    else if (got == 8 && std::memcmp(head, png, 8) == 0)
        return check;
    else if (jpeg_allowed && got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
        check.jpeg = true;
    else
        check.problem = other;
    return check;
}

// The path of an entry as the user sees it. A name that is not valid in the
// file-name encoding shows with stand-in characters: say so, or the user
// cannot find it.
QString shown_path(const QString &dir, const FolderEntry &entry)
{
    const QString path = join_path(dir, entry.name);
    if (QFile::encodeName(entry.name) == entry.bytes)
        return path;
    return path + QStringLiteral("（文件名里有无法识别的字符）");
}
