#include "drops.h"

#include "job_checks.h"
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

std::optional<QString> dropped_path(const QMimeData *mime, DropKind kind)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString local = urls.first().toLocalFile();
    if (local.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(local);
    const QFileInfo entry(path);
    const bool fits = kind == DropKind::Folder
                          ? entry.isDir()
                          : entry.isFile() && !check_pdf_name(path);
    if (!fits)
        return std::nullopt;
    return path;
}
