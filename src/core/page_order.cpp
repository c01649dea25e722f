/*
 * Sorts the names of a folder into page order. page_order reads a number key from the accepted
 * names and sorts by those keys; a single name without one switches the whole listing to
 * compare_names, so the two orders are never mixed. Keys are strings of ASCII digits, which lets
 * page numbers of any length be compared without overflow. Both sorts carry each name's position
 * in the listing, which is what page_order returns.
 */
#include "page_order.h"

#include "diagnostics.h"
#include "text.h"
#include <algorithm>

Result<QString> page_number_key(const QString &name)
{
    // Code points, not UTF-16 units, so a digit outside the basic plane counts as one character.
    const QVector<uint> chars = name.toUcs4();
    // ".jpeg" is one character longer than the other image endings.
    const int ending = name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ? 5 : 4;
    // page_12.png: 11 - 5 - 4 = 2 characters in the middle. The five in front are dropped whatever
    // they are.
    const int length = chars.size() - 5 - ending;
    auto refuse = [](const QString &why) { return Result<QString>(Failure(why)); };
    if (length <= 0)
        return refuse(Text::tr("文件名 \"%1\" 太短，读不出页码").arg(name));
    const QVector<uint> middle = chars.mid(5, length);
    const QString text = QString::fromUcs4(middle.constData(), middle.size());
    const QString bad = Text::tr("文件名 \"%1\" 中的 \"%2\" 不是整数").arg(name, text);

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
        if (digits.isEmpty() && value == 0)
            continue;  // leading zero
        digits += QChar('0' + value);
    }
    // "000" and "-0" as the middle both end here, so zero has one key and no sign.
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
    // Without leading zeros the longer number is the larger, and equal lengths compare digit by
    // digit. For "-12" and "-7" the magnitudes give 1, which the sign turns into -1.
    int order = mag_a.size() != mag_b.size() ? (mag_a.size() < mag_b.size() ? -1 : 1)
                                             : mag_a.compare(mag_b);
    if (order != 0)
        order = order < 0 ? -1 : 1;
    return neg_a ? -order : order;
}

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
            // page_2 against page_10: one significant digit against two, so page_2 comes first.
            if (end_x - i != end_y - j)
                return end_x - i < end_y - j ? -1 : 1;
            for (; i < end_x; ++i, ++j)
                if (QChar::digitValue(x[i]) != QChar::digitValue(y[j]))
                    return QChar::digitValue(x[i]) < QChar::digitValue(y[j]) ? -1 : 1;
            // Both runs are used up and equal; runs of zeros alone have length 0 here and tie as
            // well.
            continue;
        }
        const uint c = QChar::toCaseFolded(x[i]), d = QChar::toCaseFolded(y[j]);
        if (c != d)
            return c < d ? -1 : 1;
        ++i;
        ++j;
    }
    // The names match as far as the shorter one goes, and the one that has run out comes first.
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    // page_02 and page_2 tie up to here; the exact comparison keeps them apart.
    const int plain = a.compare(b);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

std::vector<int> page_order(const QStringList &listing, NameTest uses)
{
    std::vector<std::pair<QString, int>> keyed;
    QString failure;
    for (int i = 0; i < listing.size(); ++i) {
        if (uses && !uses(listing[i]))
            continue;
        // After the first failure no more keys are read, but the accepted names are still
        // collected with their positions for the fallback sort.
        const Result<QString> key = failure.isEmpty() ? page_number_key(listing[i]) : Result<QString>(QString());
        if (!key)
            failure = key.failure.reason();
        keyed.emplace_back(key.value, i);
    }
    if (failure.isEmpty()) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &p, const auto &q) {
            return compare_page_keys(p.first, q.first) < 0;
        });
    } else {
        diagnostic(QStringLiteral("排序失败"));
        diagnostic(failure);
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
    // Cameras and phones write IMG_0001.JPG and Screenshot_1.PNG.
    for (const char *ending : {".png", ".jpg", ".jpeg"})
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// Case counts here, unlike in is_image_name: A.PNG is not taken.
bool is_png_name(const QString &name)
{
    return name.endsWith(QLatin1String(".png"));
}
