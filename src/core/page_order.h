#pragma once
// Which names of a folder a job takes, and in which order: by page number.
#include "failure.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Page number of a name: drop five characters at the front and four at the
// end (five for a ".jpeg" ending), then read a whole number (blanks around, optional sign, decimal digits
// of any script, no upper bound). Gives the normalised number ("-12", "0",
// "7"), or the reason it has none.
Result<QString> page_number_key(const QString &name);

// Compares two normalised keys as whole numbers of any size.
int compare_page_keys(const QString &a, const QString &b);

// Compares two names as a person reads them: runs of digits as numbers
// (page_2 before page_10), letters regardless of case; names that still tie
// go by their characters, so no two different names compare equal.
int compare_names(const QString &a, const QString &b);

bool is_image_name(const QString &name);  // ends in ".png", ".jpg" or ".jpeg", in any case
bool is_png_name(const QString &name);    // ends in ".png"

using NameTest = bool (*)(const QString &);

// Positions in listing of the names that pass `uses` (every name when it is
// null), in page order. Only those names count, so a stray desktop.ini or
// Thumbs.db beside the pages changes nothing. When each of them has a page
// number they go by it (stable); otherwise "排序失败" and the reason are
// printed and they go by compare_names.
std::vector<int> page_order(const QStringList &listing, NameTest uses = nullptr);

// The same, as the names themselves.
QStringList page_number_order(const QStringList &listing, NameTest uses = nullptr);
