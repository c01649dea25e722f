/*
 * Builds the names under which jobs store their results and recognises such names again. The
 * numbered forms share one grammar: the part test rebuilds two plain page names and lets the plain
 * test judge them, so both agree on what a number is. Paths are put together as text here, without
 * touching the disk.
 */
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

bool is_page_file_name(const QByteArray &name, const char *extension, long long *index)
{
    const QByteArray suffix = QByteArray(".") + extension;
    if (!name.startsWith("page_") || !name.endsWith(suffix))
        return false;
    // Five is the length of "page_": page_12.png has 11 characters, and less 5 and 4 that leaves
    // "12".
    const QByteArray digits = name.mid(5, name.size() - 5 - suffix.size());
    // Eighteen digits fit a long long, so toLongLong below cannot overflow. A lone "0" passes,
    // "07" does not.
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    if (index)
        *index = digits.toLongLong();
    return true;
}

bool is_page_file_name(const QByteArray &name)
{
    return is_page_file_name(name, "png") || is_page_file_name(name, "jpg");
}

QString page_part_file_name(long long index, long long part, const QString &extension)
{
    return QStringLiteral("page_%1_%2.").arg(index).arg(part) + extension;
}

bool is_page_part_file_name(const QByteArray &name)
{
    // page_X_K.png is page_X's name with "_K" before its extension.
    const int dot = name.lastIndexOf('.');
    const int cut = name.lastIndexOf('_', dot);
    // A digit must stand between the two underscores, so the second is at 6 or later: page_3_0.png
    // has it at 6 and is tested as page_3.png and part "0".
    if (dot < 0 || cut <= 5)
        return false;
    const QByteArray part = name.mid(cut + 1, dot - cut - 1);
    return is_page_file_name(name.left(cut) + name.mid(dot)) && is_page_file_name("page_" + part + ".png", "png");
}

OutputPlace output_place(const QString &input, bool pdf, const QString &kind_folder, const QString &chosen_base)
{
    if (chosen_base.isEmpty())
        return OutputPlace(parent_folder(input), {kind_folder});
    QString name = file_name(input);
    // A folder's name keeps its dots; a PDF loses the last ending alone, so a.b.pdf gives a.b.
    if (pdf && name.lastIndexOf(QLatin1Char('.')) >= 0)
        name.truncate(name.lastIndexOf(QLatin1Char('.')));
    // "..pdf" or "." would name DIR itself or its parent.
    if (name.count(QLatin1Char('.')) == name.size())
        name = pdf ? QStringLiteral("pdf") : QStringLiteral("images");
    return OutputPlace(chosen_base, {name, kind_folder});
}
