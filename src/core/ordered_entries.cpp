#include "ordered_entries.h"

#include <QStringList>
#include <utility>

std::optional<std::vector<FolderEntry>> ordered_image_entries(const QString &dir, NameTest uses, int *error)
{
    auto listing = list_folder_entries(dir, error);
    if (!listing)
        return std::nullopt;
    QStringList names;
    names.reserve(int(listing->size()));
    for (const FolderEntry &entry : *listing)
        names << entry.name;
    std::vector<FolderEntry> ordered;
    // page_order names each position at most once, so an entry can be moved.
    for (int i : page_order(names, uses))
        ordered.push_back(std::move((*listing)[size_t(i)]));
    return ordered;
}
