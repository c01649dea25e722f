#include "ordered_entries.h"

#include <QStringList>
#include <utility>

Result<std::vector<FolderEntry>> ordered_image_entries(const QString &dir, NameTest uses)
{
    auto listing = list_folder_entries(dir);
    if (!listing)
        return listing.failure;
    QStringList names;
    names.reserve(int(listing.value.size()));
    for (const FolderEntry &entry : listing.value)
        names << entry.name;
    std::vector<FolderEntry> ordered;
    // page_order names each position at most once, so an entry can be moved.
    for (int i : page_order(names, uses))
        ordered.push_back(std::move(listing.value[size_t(i)]));
    return ordered;
}
