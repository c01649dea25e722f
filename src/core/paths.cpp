/*
 * Splits, joins and tests paths, and makes folders. The text functions work on the string alone,
 * while those that ask the system about a path first turn it into native bytes. stat_of is the
 * common base of the existence, type and size tests, so for them an empty path counts the same as
 * a failed stat. pasted_path relies on path_exists to leave real names alone before it reads the
 * text as a URL.
 */
#include "paths.h"

#include "native_path.h"

#include <QDir>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

QString parent_folder(const QString &path)
{
    int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return QString();
    QString head = path.left(cut);
    // Drop trailing separators, but a root keeps its own.
    while (head.endsWith(QLatin1Char('/')) || head.endsWith(QLatin1Char('\\')))
        head.chop(1);
    // Nothing but separators stood before the name, so its folder is the root: "/x" gives "/".
    if (head.isEmpty())
        return path.left(1);
    // "D:/x" leaves "D:", and path[2] is the separator that was cut off; it exists because cut is
    // at least 2 here.
    if (head.size() == 2 && head[1] == QLatin1Char(':'))
        return head + path[2];
    return head;
}

QString join_path(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString file_name(const QString &path)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString absolute_path(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    // getcwd, not QDir::current(): the working folder's name may not be UTF-8 either.
    QByteArray here(PATH_MAX, '\0');
    // ERANGE means the buffer is too small, so it doubles until the name fits; on other errors the
    // path stays relative.
    while (!::getcwd(here.data(), size_t(here.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(path);
        here.resize(here.size() * 2);
    }
    return QDir::cleanPath(join_path(path_from_native(QByteArray(here.constData())), path));
}

static QString canonical_or_clean(const QString &path)
{
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails for a
    // missing path, hence the fallback.
    char *canonical = ::realpath(native_path(path).constData(), nullptr);
    if (!canonical)
        return absolute_path(path);
    const QString found = path_from_native(QByteArray(canonical));
    std::free(canonical);
    return found;
}

bool same_folder(const QString &a, const QString &b)
{
    return canonical_or_clean(a) == canonical_or_clean(b);
}

QString file_extension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    int first_other = 0;
    while (first_other < name.size() && name[first_other] == QLatin1Char('.'))
        ++first_other;
    // A last dot among the leading ones starts no extension: ".pdf" has dot 0 and first_other 1,
    // while "..a.png" has 3 and 2 and gives ".png".
    if (dot < 0 || dot < first_other)
        return QString();
    return name.mid(dot);
}

static bool stat_of(const QString &path, struct stat *info)
{
    return !path.isEmpty() && ::stat(native_path(path).constData(), info) == 0;
}

bool is_file(const QString &path)
{
    struct stat info;
    return stat_of(path, &info) && S_ISREG(info.st_mode);
}

bool is_folder(const QString &path)
{
    struct stat info;
    return stat_of(path, &info) && S_ISDIR(info.st_mode);
}

bool path_exists(const QString &path)
{
    struct stat info;
    return stat_of(path, &info);
}

QString pasted_path(const QString &text, bool trim)
{
    // Tested before trimming, so an existing name that ends in a blank is kept.
    if (text.isEmpty() || path_exists(text))
        return text;
    const QString typed = trim ? text.trimmed() : text;
    const QLatin1String scheme("file://");
    if (!typed.startsWith(scheme, Qt::CaseInsensitive))
        return typed;
    QString rest = typed.mid(scheme.size());
    const QLatin1String localhost("localhost/");
    // One less than the length keeps the slash: "localhost/a" becomes "/a".
    if (rest.startsWith(localhost, Qt::CaseInsensitive))
        rest = rest.mid(localhost.size() - 1);
    if (!rest.startsWith(QLatin1Char('/')))
        return typed;  // another machine's file: not ours to guess
    // A name's own "?" and "#" are percent-encoded in a URL, so these start
    // a query or fragment, which names nothing on the disk.
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const int end = rest.indexOf(mark);
        if (end >= 0)
            rest.truncate(end);
    }
    // Decoded after the cut, so a "%3F" in a name becomes "?" and survives.
    const QByteArray bytes = QByteArray::fromPercentEncoding(native_path(rest));
    // No name holds a NUL; the system would read the path only up to it.
    if (bytes.contains('\0'))
        return typed;
    return path_from_native(bytes);
}

std::optional<long long> file_size(const QString &path)
{
    struct stat info;
    if (!stat_of(path, &info))
        return std::nullopt;
    return static_cast<long long>(info.st_size);
}

int make_folder_path(const QString &folder, int mode)
{
    const QByteArray path = native_path(folder);
    if (path.isEmpty())
        return ENOENT;
    // Starts at 1 to skip a root slash: "/a/b" is made as "/a", then "/a/b". A level ending in a
    // slash comes from a doubled or trailing one and adds no folder, so mkdir is skipped for it.
    for (int slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? path : path.left(slash);
        if (!level.endsWith('/') && ::mkdir(level.constData(), mode_t(mode)) != 0) {
            // Saved first, because the stat below may overwrite errno.
            const int error = errno;
            struct stat info;
            if (error != EEXIST)
                return error;
            // An existing level will do when it is a folder or a link to one, since stat follows
            // links.
            if (::stat(level.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
    }
}
