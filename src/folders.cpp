/*
 * Lists folders, puts page names in order, and builds or checks the paths, numbers and error texts
 * that jobs need. page_order reads a number key from each accepted name and sorts by those keys;
 * one name without a number switches the whole set to compare_names. The number readers work on
 * code points, not UTF-16 units, so digits of every script count as one character. No state is
 * kept between calls.
 */
#include "folders.h"

#include "job_checks.h"
#include "output_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The newline joins the text before the single fwrite, which locks the stream, so lines from
// several threads stay whole; the flush makes a line appear at once even when stdout is a pipe.
void print_line(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<std::vector<FolderEntry>> list_folder_entries(const QString &dir, int *error)
{
    // readdir gives the file system's own order, which QDir would sort away.
    DIR *handle = opendir(QFile::encodeName(dir).constData());
    if (!handle) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent *entry = readdir(handle)) {
        // The name is copied, because the next readdir may overwrite the entry.
        const QByteArray bytes(entry->d_name);
        if (bytes != "." && bytes != ".." && !is_own_hidden_name(bytes))
            entries.push_back({QFile::decodeName(bytes), bytes});
    }
    closedir(handle);
    return entries;
}

std::optional<QStringList> list_folder(const QString &dir)
{
    const auto entries = list_folder_entries(dir);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const FolderEntry &entry : *entries)
        names << entry.name;
    return names;
}

QByteArray entry_path(const QString &dir, const FolderEntry &entry)
{
    QByteArray path = QFile::encodeName(dir);
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path + entry.bytes;
}

std::optional<QString> page_number_key(const QString &name, QString *reason)
{
    const QVector<uint> chars = name.toUcs4();
    // Nine is the five characters dropped in front plus the four behind: "page_12.png" has 11,
    // which leaves the two of "12", while "page_.png" has exactly 9 and is refused.
    const int length = chars.size() - 9;
    auto refuse = [&](const QString &why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (length <= 0)
        return refuse(QStringLiteral("文件名 \"%1\" 太短，读不出页码").arg(name));
    const QVector<uint> middle = chars.mid(5, length);
    const QString text = QString::fromUcs4(middle.constData(), middle.size());
    const QString bad = QStringLiteral("文件名 \"%1\" 中的 \"%2\" 不是整数").arg(name, text);

    int begin = 0, end = middle.size();
    auto is_space = [](uint c) { return QChar::isSpace(c); };
    while (begin < end && is_space(middle[begin]))
        ++begin;
    while (end > begin && is_space(middle[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (middle[begin] == '+' || middle[begin] == '-')) {
        negative = middle[begin] == '-';
        ++begin;
    }
    if (begin == end)
        return refuse(bad);
    QString digits;
    for (int i = begin; i < end; ++i) {
        if (QChar::category(middle[i]) != QChar::Number_DecimalDigit)
            return refuse(bad);
        const int value = QChar::digitValue(middle[i]);
        if (value < 0)
            return refuse(bad);
        // Dropping leading zeros gives each value one spelling, so "page_007.png" becomes "7";
        // compare_page_keys depends on this when it compares lengths.
        if (digits.isEmpty() && value == 0)
            continue;  // leading zero
        digits += QChar('0' + value);
    }
    // No digits left means they were all zeros; the sign goes too, so "-0" and "0" share a key.
    if (digits.isEmpty())
        return QStringLiteral("0");
    return negative ? QLatin1Char('-') + digits : digits;
}

int compare_page_keys(const QString &a, const QString &b)
{
    const bool neg_a = a.startsWith('-'), neg_b = b.startsWith('-');
    if (neg_a != neg_b)
        return neg_a ? -1 : 1;
    const QString mag_a = neg_a ? a.mid(1) : a, mag_b = neg_b ? b.mid(1) : b;
    // Without leading zeros the longer magnitude is the larger, and equal lengths compare digit by
    // digit, so nothing is converted and nothing can overflow.
    int order = mag_a.size() != mag_b.size() ? (mag_a.size() < mag_b.size() ? -1 : 1)
                                             : mag_a.compare(mag_b);
    if (order != 0)
        order = order < 0 ? -1 : 1;
    // Below zero the order turns round: for "-12" and "-7" the longer magnitude gives 1, which
    // becomes -1.
    return neg_a ? -order : order;
}

// Walks both names together, taking digit runs whole and other characters one at a time by case
// folding. "page_2" against "page_10" meets runs of 1 and 2 digits, so "page_2" comes first.
int compare_names(const QString &a, const QString &b)
{
    const QVector<uint> x = a.toUcs4(), y = b.toUcs4();
    auto is_digit = [](uint c) { return QChar::category(c) == QChar::Number_DecimalDigit; };
    int i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (is_digit(x[i]) && is_digit(y[j])) {
            // Two runs of digits: the one with more significant digits is
            // larger, else the first digit that differs decides.
            while (i < x.size() && QChar::digitValue(x[i]) == 0)
                ++i;
            while (j < y.size() && QChar::digitValue(y[j]) == 0)
                ++j;
            int end_x = i, end_y = j;
            while (end_x < x.size() && is_digit(x[end_x]))
                ++end_x;
            while (end_y < y.size() && is_digit(y[end_y]))
                ++end_y;
            if (end_x - i != end_y - j)
                return end_x - i < end_y - j ? -1 : 1;
            for (; i < end_x; ++i, ++j)
                if (QChar::digitValue(x[i]) != QChar::digitValue(y[j]))
                    return QChar::digitValue(x[i]) < QChar::digitValue(y[j]) ? -1 : 1;
            continue;
        }
        const uint c = QChar::toCaseFolded(x[i]), d = QChar::toCaseFolded(y[j]);
        if (c != d)
            return c < d ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    // Names equal so far may still differ in case or leading zeros, such as "a1" and "a01"; the
    // plain comparison puts "a01" first.
    const int plain = a.compare(b);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

// Pairs each accepted name's key with its position, so the sort moves the pairs and the result
// still indexes the caller's listing.
std::vector<int> page_order(const QStringList &listing, NameTest uses)
{
    std::vector<std::pair<QString, int>> keyed;
    QString failure;
    for (int i = 0; i < listing.size(); ++i) {
        if (uses && !uses(listing[i]))
            continue;
        QString reason;
        // After the first failure no more keys are read, as none will be used; the names still go
        // into keyed, since the fallback sorts by position and needs them all.
        const auto key = failure.isEmpty() ? page_number_key(listing[i], &reason) : std::nullopt;
        if (!key && failure.isEmpty())
            failure = reason;
        keyed.emplace_back(key.value_or(QString()), i);
    }
    if (failure.isEmpty()) {
        // Stable, so names with the same number, such as "page_1.png" and "page_01.png", keep
        // their listing order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &p, const auto &q) {
            return compare_page_keys(p.first, q.first) < 0;
        });
    } else {
        print_line(QStringLiteral("排序失败"));
        print_line(failure);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &p, const auto &q) {
            return compare_names(listing[p.second], listing[q.second]) < 0;
        });
    }
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.push_back(entry.second);
    return order;
}

QStringList page_number_order(const QStringList &listing, NameTest uses)
{
    QStringList ordered;
    for (int i : page_order(listing, uses))
        ordered << listing[i];
    return ordered;
}

bool is_image_name(const QString &name)
{
    return name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String("jpg"));
}

bool is_png_name(const QString &name)
{
    return name.endsWith(QLatin1String(".png"));
}

QString page_file_name(long long index, const QString &extension)
{
    return QStringLiteral("page_") + QString::number(index) + QLatin1Char('.') + extension;
}

QString output_file_name(const QString &out_dir, long long index, const QString &extension)
{
    return out_dir + QLatin1Char('/') + page_file_name(index, extension);
}

QString parent_folder(const QString &path)
{
    int cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = std::max(cut, int(path.lastIndexOf(QLatin1Char('\\'))));
#endif
    if (cut < 0)
        return QString();
    QString head = path.left(cut);
    // Drop trailing separators, but a root keeps its own.
    while (head.endsWith(QLatin1Char('/')) || head.endsWith(QLatin1Char('\\')))
        head.chop(1);
    // Only separators stood before the cut, as in "/x", so the root itself is the parent.
    if (head.isEmpty())
        return path.left(1);
    // A bare "D:" would mean the drive's current folder, so the separator after the colon is put
    // back: "D:/x" gives "D:/".
    if (head.size() == 2 && head[1] == QLatin1Char(':'))
        return head + path[2];
    return head;
}

QString sibling_output_folder(const QString &image_dir, const QString &name)
{
    return parent_folder(image_dir) + QLatin1Char('/') + name;
}

QString join_path(const QString &folder, const QString &name)
{
    // An empty folder gives name alone, which stays relative; a separator in front would move it
    // to the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

static QString canonical_or_clean(const QString &path)
{
    const QFileInfo info(path);
    // canonicalFilePath resolves symbolic links but is empty for a path that does not exist, so
    // such a path falls back to its absolute form with "." and ".." removed.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool same_folder(const QString &a, const QString &b)
{
    return canonical_or_clean(a) == canonical_or_clean(b);
}

bool is_whole_number(const QString &text)
{
    const QVector<uint> chars = text.toUcs4();
    int i = 0;
    if (!chars.isEmpty() && (chars[0] == '+' || chars[0] == '-'))
        i = 1;
    if (i == chars.size())
        return false;
    for (; i < chars.size(); ++i)
        if (QChar::category(chars[i]) != QChar::Number_DecimalDigit)
            return false;
    return true;
}

std::optional<long long> to_whole_number(const QString &text)
{
    if (!is_whole_number(text))
        return std::nullopt;
    const QVector<uint> chars = text.toUcs4();
    const bool negative = chars[0] == '-';
    const int first = (chars[0] == '+' || chars[0] == '-') ? 1 : 0;
    unsigned long long magnitude = 0;
    // A negative value may be one larger in magnitude, as long long reaches down to
    // -9223372036854775808 but only up to 9223372036854775807.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (int i = first; i < chars.size(); ++i) {
        const unsigned digit = unsigned(QChar::digitValue(chars[i]));
        // Tested before multiplying, so magnitude never passes limit. With the positive limit and
        // magnitude 922337203685477580, a next digit 7 gives a bound of 922337203685477580 and is
        // taken, while 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The smallest value is returned directly, because its magnitude does not fit in a long long
    // and so cannot be cast and then negated.
    if (negative)
        return magnitude == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

QString file_extension(const QString &path)
{
    int cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = std::max(cut, int(path.lastIndexOf(QLatin1Char('\\'))));
#endif
    const QString name = path.mid(cut + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    int first_other = 0;
    while (first_other < name.size() && name[first_other] == QLatin1Char('.'))
        ++first_other;
    // A dot among the leading ones starts no extension: ".pdf" has its last dot at 0 and its first
    // other character at 1, so the result is empty, while "a.tar.gz" gives ".gz".
    if (dot < 0 || dot < first_other)
        return QString();
    return name.mid(dot);
}

QString system_error_text(int error_number)
{
    QString what;
    switch (error_number) {
    case EACCES:
    case EPERM:
        what = QStringLiteral("没有权限。请检查文件和文件夹的权限，或换一个文件夹");
        break;
    case EROFS:
        what = QStringLiteral("磁盘是只读的。请换一个可以写入的文件夹");
        break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        what = QStringLiteral("磁盘空间不足。请清理磁盘后再试");
        break;
    case ENOENT:
        what = QStringLiteral("文件或文件夹不存在，它可能已被移动、改名或删除");
        break;
    case ENOTDIR:
        what = QStringLiteral("路径中有一项不是文件夹");
        break;
    case EISDIR:
        what = QStringLiteral("这是一个文件夹，不是文件");
        break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        what = QStringLiteral("系统资源不足。请关闭其他程序后再试");
        break;
    case ENAMETOOLONG:
        what = QStringLiteral("路径太长。请换一个路径较短的文件夹");
        break;
    case EIO:
        what = QStringLiteral("读写磁盘出错。请检查磁盘或换一个文件夹");
        break;
    default:
        what = QStringLiteral("系统报告了一个错误。请检查文件和磁盘后再试");
        break;
    }
    // With 0 there is no system error to describe, so only the general text is given.
    if (error_number == 0)
        return what;
    return what + QStringLiteral("\n(") + QString::fromLocal8Bit(std::strerror(error_number)) + QLatin1Char(')');
}

QString file_error(const QString &action, const QString &path, int error_number)
{
    // Both markers are filled in one call, so a "%1" or "%2" inside the path stays as it is.
    return QStringLiteral("%1“%2”：").arg(action, path) + system_error_text(error_number);
}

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
    // isDir and isFile are false for a missing path and follow symbolic links, so a link to a
    // folder counts as a folder. An empty result from check_pdf_name means the name is accepted.
    const bool fits = kind == DropKind::Folder
                          ? entry.isDir()
                          : entry.isFile() && check_pdf_name(path).isEmpty();
    if (!fits)
        return std::nullopt;
    return path;
}
