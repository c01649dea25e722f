#pragma once
// The files this program wrote into an output folder, kept there in a small
// hidden record: for each, the kind of job that wrote it and the file as it
// was left (device, inode, size, time of change). A job removes only files
// of its own kind that are still exactly as written, so a file of the
// user's, or one copied over ours, stays whatever its name.
#include "failure.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

enum class JobKind { Convert, Long, Column, Grid, Compress };

class OwnFiles {
public:
    OwnFiles() = default;
    ~OwnFiles();
    OwnFiles(const OwnFiles &) = delete;
    OwnFiles &operator=(const OwnFiles &) = delete;

    // Reads the record of the folder open at folder_fd, leaving out the
    // entries that no longer hold.
    void load(int folder_fd);
    // The record as it is now, to be written back in place of the old one,
    // so it stays as small as the folder's own files.
    QByteArray text() const;
    // From now on every file written is added to the record at once, so a
    // job killed midway still leaves its files known.
    void append_from_now();
    // Whether the folder had a record: one without was made by an earlier
    // version, or by nobody.
    bool had_record() const { return had_record_; }

    // The names of kind, still as written, that `which` picks.
    std::vector<QByteArray> still_written(JobKind kind, const std::function<bool(const QByteArray &)> &which) const;
    // The file `name` (its state in info) is ours now. Safe from any thread.
    void wrote(JobKind kind, const QByteArray &name, const struct stat &info);
    // name is gone.
    void forget(const QByteArray &name);

    // The name of the record inside its folder.
    static const QByteArray &record_name();

private:
    struct Entry {
        JobKind kind = JobKind::Convert;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified_ns = 0;
    };
    bool holds(const QByteArray &name, const Entry &entry) const;
    static QByteArray line(const QByteArray &name, const Entry &entry);

    int folder_fd_ = -1;
    int append_fd_ = -1;
    bool had_record_ = false;
    mutable std::mutex mutex_;
    std::map<QByteArray, Entry> entries_;
};
