#pragma once
// Page lists as PDF viewers take them, from 1: "3", "2-5", "1,4,7-".
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// Ranges of pages from 1; a range's end is 0 when it runs to the last page.
using PageList = std::vector<std::pair<int, int>>;

// Nothing when text is not such a list (a page 0, a range that runs back,
// anything but digits, commas and dashes; spaces around them are fine).
std::optional<PageList> parse_page_list(const QString &text);
// The highest page the list names; an open range names its first page.
int highest_named_page(const PageList &list);
// The pages of the list in a document of page_count pages, as indexes from
// 0, ascending, each once.
std::vector<int> page_indexes(const PageList &list, int page_count);
