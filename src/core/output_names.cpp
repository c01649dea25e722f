#include "output_names.h"

#include "paths.h"

QString page_file_name(long long index, const QString &extension)
{
    return QStringLiteral("page_") + QString::number(index) + QLatin1Char('.') + extension;
}

QString output_file_name(const QString &out_dir, long long index, const QString &extension)
{
    return out_dir + QLatin1Char('/') + page_file_name(index, extension);
}

QString sibling_output_folder(const QString &image_dir, const QString &name)
{
    return parent_folder(image_dir) + QLatin1Char('/') + name;
}
