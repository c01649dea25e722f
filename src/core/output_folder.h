#pragma once
// A job's output folder, held for the whole job: the one place that decides
// where a job writes and what it may remove. Its path lies inside the folder
// the job was given, made one plain name at a time without following a
// link, and everything after goes through its descriptor, so a folder
// swapped for a link meanwhile changes nothing; it is locked, so a second
// job on the same folder, in this process or another, is refused; files
// appear in it only whole, written under a fresh hidden name created
// exclusively inside it and then renamed; and a job removes only files that
// a job of its own kind wrote there (OwnFiles).
#include "failure.h"
#include "own_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

// Where a job's output goes: base, the folder the job was given (the one
// beside its input, or the one chosen with -o), then folders made one
// inside the other, each a plain name.
struct OutputPlace {
    OutputPlace() = default;
    OutputPlace(QString base, QStringList folders) : base(std::move(base)), folders(std::move(folders)) {}
    // The folder at path, as its parent and its own name (the window's
    // folders beside the input); none for an empty path.
    OutputPlace(const QString &path);  // NOLINT: a path names a place

    QString path() const;
    bool empty() const { return base.isEmpty() && folders.isEmpty(); }

    QString base;
    QStringList folders;
};

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(OutputFolder &&other) noexcept;
    OutputFolder &operator=(OutputFolder &&other) noexcept;
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // Opens the folder of place for a job of kind, making what is missing
    // below its base, and locks it. A name that is not plain ("", ".", "..",
    // one with a "/"), a link, a file in its place, a folder another job
    // holds, and a folder that is the input itself or holds it (input: the
    // job's image folder or PDF, if any) are refused.
    Failure open(const OutputPlace &place, JobKind kind, const QString &input = QString());
    bool is_open() const { return fd_ >= 0; }
    const QString &path() const { return path_; }
    int fd() const { return fd_; }
    JobKind kind() const { return kind_; }

    // Removes the files an earlier job of this kind wrote here and nobody
    // has changed since. In a folder without a record (made by an earlier
    // version) those are the files named as this kind names its outputs
    // (own_naming). Nothing else is touched.
    Failure remove_earlier(const std::function<bool(const QByteArray &)> &own_naming);
    // Removes the files of this kind recorded here, still as written, that which picks.
    Failure remove_recorded(const std::function<bool(const QByteArray &)> &which);

    // open(), then remove_earlier(): a job's start once every check has passed.
    Failure open_without_earlier(const OutputPlace &place, JobKind kind, const QString &input,
                                 const std::function<bool(const QByteArray &)> &own_naming);

    // The file name of the folder was just put in place by this job: from now
    // on it is this job's to replace or remove. Safe from any thread.
    void wrote(const QByteArray &name, const struct stat &info) const;

    // Removes the temporary files that a job stopped by force left here.
    void remove_leftovers();

    // name inside the folder, as the user knows it.
    QString file_path(const QString &name) const;

private:
    void close();
    int fd_ = -1;
    QString path_;
    JobKind kind_ = JobKind::Convert;
    std::unique_ptr<OwnFiles> own_;  // in its own place, so a move keeps its address
};

// One output file on its way: a fresh hidden file inside the folder, renamed
// to its name by commit() and removed when it is not committed.
class AtomicFile {
public:
    AtomicFile(const OutputFolder &folder, const QString &name);
    // The same in the folder open at folder_fd, for the program's own files
    // outside any job (the settings, the record), which take no lock.
    AtomicFile(int folder_fd, const QString &name);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file. The failures of these steps say what went
    // wrong; the caller, who knows what the file is to the user, names it.
    Failure open();
    // A buffered stream on it, after open().
    std::FILE *stream() { return stream_; }
    // Writes bytes whole.
    Failure write(const void *bytes, size_t size);
    // Gives the file these permission bits, whatever the umask.
    Failure set_mode(unsigned mode);
    // Flushes and waits until the bytes are on the disk.
    Failure sync();
    // Flushes, closes and puts the file in place of its name. The temporary
    // file is gone either way.
    Failure commit();
    // Drops the temporary file.
    void discard();

private:
    const OutputFolder *folder_ = nullptr;  // the job's, which records what it wrote
    int folder_fd_;
    QString name_;
    QByteArray temporary_;
    std::FILE *stream_ = nullptr;
};

// Writes bytes as the file name of folder, whole or not at all.
Failure write_whole_file(const OutputFolder &folder, const QString &name, const void *bytes, size_t size);
// The same in the folder open at folder_fd, outside any job.
Failure write_whole_file(int folder_fd, const QString &name, const void *bytes, size_t size);
