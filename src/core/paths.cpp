#include "paths.h"

#include <QDir>
#include <QFileInfo>

QString parent_folder(const QString &path)
{
    int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return QString();
    QString head = path.left(cut);
    // Drop trailing separators, but a root keeps its own.
    while (head.endsWith(QLatin1Char('/')) || head.endsWith(QLatin1Char('\\')))
        head.chop(1);
    if (head.isEmpty())
        return path.left(1);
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

static QString canonical_or_clean(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool same_folder(const QString &a, const QString &b)
{
    return canonical_or_clean(a) == canonical_or_clean(b);
}

QString file_extension(const QString &path)
{
    int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    int first_other = 0;
    while (first_other < name.size() && name[first_other] == QLatin1Char('.'))
        ++first_other;
    if (dot < 0 || dot < first_other)
        return QString();
    return name.mid(dot);
}
