#pragma once
// The page files that conversions wrote into a page-image folder, kept
// there in a small hidden file. Stale pages of an earlier, longer PDF are
// removed only when this program wrote them and nothing has replaced them
// since: a page file of the user's own, or one copied over ours, stays.
#include "failure.h"

#include <QString>
#include <map>
#include <mutex>
#include <sys/types.h>

class OutputFolder;

class PageRecord {
public:
    // The record of folder as it is now; an unreadable or damaged one is empty.
    explicit PageRecord(const OutputFolder &folder);

    // The page file `name` of the folder was just written. Safe from any thread.
    void wrote(const QString &name);

    // Removes the recorded page files from page `first` on that are still
    // as they were written.
    Failure remove_from(int first);

    // Writes the record back, for the PDF at pdf_path; the entries whose
    // file is gone or changed are left out.
    Failure save(const QString &pdf_path);

    // Whether name is exactly a page file's name, page_N.png (N in decimal
    // without leading zeros), of a page at or after `first`.
    static bool is_page_file_from(const QString &name, int first);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified_ns = 0;
        bool operator==(const Identity &other) const;
    };
    bool still_written(const QString &name, const Identity &identity) const;

    const OutputFolder &folder_;
    std::mutex mutex_;
    std::map<QString, Identity> pages_;
};
