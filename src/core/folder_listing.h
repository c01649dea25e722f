#pragma once
// A folder's entries in the file system's own order, by their exact bytes.
#include "failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Names of every entry of dir (files, folders, hidden ones; not "." and "..",
// nor the program's own bookkeeping files), in the order the file system
// gives them. Nothing when dir cannot be listed.
std::optional<QStringList> list_folder(const QString &dir);

// One entry of a folder: its name as text, for ordering and messages, and
// the exact bytes the file system holds. A name that is not valid in the
// file-name encoding does not survive the trip to text and back, so files
// are opened by their bytes.
struct FolderEntry {
    QString name;
    QByteArray bytes;
};

// Every entry of dir as list_folder gives them. The failure says why dir
// cannot be listed; the caller names the folder.
Result<std::vector<FolderEntry>> list_folder_entries(const QString &dir);

// The native path of an entry of dir: dir's bytes, a separator, the entry's bytes.
QByteArray entry_path(const QString &dir, const FolderEntry &entry);

// The names this program keeps for itself in an output folder: its
// temporary files and its record of the pages it wrote. Listings for the
// user leave them out.
bool is_own_hidden_name(const QByteArray &name);

// Whether name is exactly one of this program's temporary files,
// ".lumarel-" then kOwnRandomLength letters or digits, then ".part".
bool is_own_temporary_name(const QByteArray &name);
constexpr int kOwnRandomLength = 10;
