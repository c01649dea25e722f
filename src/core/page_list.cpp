/*
 * Turns typed page lists into ranges, and ranges into sorted indexes. Parsing knows nothing of the
 * document's length, so an open end stays 0 until page_indexes resolves it against page_count,
 * while highest_named_page lets a caller compare the list with the real length.
 */
#include "page_list.h"

#include <QStringList>
#include <algorithm>

namespace {

// A page number from 1, ASCII digits only; 0 when it is not one.
int page_number(const QString &text)
{
    const QString digits = text.trimmed();
    // Nine digits, at most 999999999, fit an int.
    if (digits.isEmpty() || digits.size() > 9)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return digits.toInt();
}

}  // namespace

std::optional<PageList> parse_page_list(const QString &text)
{
    PageList list;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const int dash = part.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const int page = page_number(part);
            if (!page)
                return std::nullopt;
            list.emplace_back(page, page);
            continue;
        }
        const int first = page_number(part.left(dash));
        const QString rest = part.mid(dash + 1).trimmed();
        const int last = rest.isEmpty() ? 0 : page_number(rest);
        // "4-" gives (4, 0); "-5" fails for want of a first page, and "2-3-4" because "3-4" is not
        // a number.
        if (!first || (!rest.isEmpty() && (!last || last < first)))
            return std::nullopt;
        list.emplace_back(first, last);
    }
    return list;
}

int highest_named_page(const PageList &list)
{
    int highest = 0;
    for (const auto &[first, last] : list)
        highest = std::max(highest, std::max(first, last));
    return highest;
}

std::vector<int> page_indexes(const PageList &list, int page_count)
{
    std::vector<int> indexes;
    // Pages past the end drop out: with 8 pages "1,4,7-" gives 0, 3, 6, 7, and "9-" gives nothing.
    for (const auto &[first, last] : list)
        for (int page = first; page <= (last ? std::min(last, page_count) : page_count); ++page)
            indexes.push_back(page - 1);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}
