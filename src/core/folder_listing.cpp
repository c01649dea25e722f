/*
 * Lists a folder in readdir order, leaving out the program's own hidden files.
 * list_folder_entries() does the reading and keeps each name both as text and as bytes;
 * list_folder() reduces that to the text, and entry_path() builds a path to open from the bytes.
 */
#include "folder_listing.h"

#include "native_path.h"

#include <dirent.h>

namespace {

const QByteArray kOwnPrefix = QByteArrayLiteral(".lumarel-");
const QByteArray kTemporarySuffix = QByteArrayLiteral(".part");

}  // namespace

bool is_own_temporary_name(const QByteArray &name)
{
    // The exact length, 9 + 10 + 5 = 24, keeps prefix and suffix from overlapping and every index
    // below in range. ".lumarel-aB3dE5gH7j.part" passes.
    if (name.size() != kOwnPrefix.size() + kOwnRandomLength + kTemporarySuffix.size() || !name.startsWith(kOwnPrefix)
        || !name.endsWith(kTemporarySuffix))
        return false;
    for (int i = kOwnPrefix.size(); i < kOwnPrefix.size() + kOwnRandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool is_own_hidden_name(const QByteArray &name)
{
    return name == QByteArrayLiteral(".lumarel-pages") || is_own_temporary_name(name);
}

Result<std::vector<FolderEntry>> list_folder_entries(const QString &dir)
{
    // readdir gives the file system's own order, which QDir would sort away.
    DIR *handle = opendir(native_path(dir).constData());
    if (!handle)
        return Failure::from_errno(errno);
    std::vector<FolderEntry> entries;
    while (const dirent *entry = readdir(handle)) {
        // Copied at once, as the next readdir may overwrite the entry.
        const QByteArray bytes(entry->d_name);
        if (bytes != "." && bytes != ".." && !is_own_hidden_name(bytes))
            entries.push_back({path_from_native(bytes), bytes});
    }
    closedir(handle);
    return entries;
}

std::optional<QStringList> list_folder(const QString &dir)
{
    const auto entries = list_folder_entries(dir);
    // The reason is dropped here; callers that need it use list_folder_entries().
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const FolderEntry &entry : entries.value)
        names << entry.name;
    return names;
}

QByteArray entry_path(const QString &dir, const FolderEntry &entry)
{
    QByteArray path = native_path(dir);
    // The root folder "/" gets no second separator, and an empty dir leaves the name relative.
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path + entry.bytes;
}
