/*
 * Support for the worker jobs: reports failures, starts libvips once, and lets output be written
 * under a temporary name and then renamed over the target.
 */
#include "worker.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vips/vips8>

void Worker::fail(const QString &reason)
{
    failure_reason_ = reason;
    Q_EMIT failed(reason);
}

void ensure_vips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("lumarel"))
            vips_error_exit("libvips cannot start");
        // Every job streams its images once; caching them only costs memory.
        vips_cache_set_max(0);
    });
}

QString vips_reason(const vips::VError &error)
{
    // Emptied so that this text does not turn up again in the next error.
    vips_error_clear();
    return QString::fromUtf8(error.what()).trimmed();
}

QByteArray temporary_path(const QString &path)
{
    // a/b.png becomes a/.b.png.part; without a slash, cut is -1 and the name alone is changed.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return QFile::encodeName(path.left(cut + 1) + QLatin1Char('.') + path.mid(cut + 1) + QStringLiteral(".part"));
}

int replace_with_temporary(const QByteArray &part, const QString &path)
{
    if (std::rename(part.constData(), QFile::encodeName(path).constData()) == 0)
        return 0;
    // Saved before unlink can change errno.
    const int cause = errno;
    ::unlink(part.constData());
    return cause;
}
