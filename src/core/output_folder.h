#pragma once
// A job's output folder, held for the whole job. It is opened without
// following a link and everything after goes through its descriptor, so a
// folder swapped for a link meanwhile changes nothing; it is locked, so a
// second job on the same folder, in this process or another, is refused;
// and files appear in it only whole, written under a fresh hidden name
// created exclusively inside it and then renamed.
#include "failure.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <sys/stat.h>

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(OutputFolder &&other) noexcept;
    OutputFolder &operator=(OutputFolder &&other) noexcept;
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // Opens the folder at path, making it when missing, and locks it. A link,
    // a file in its place or a folder another job holds is refused.
    Failure open(const QString &path);
    bool is_open() const { return fd_ >= 0; }
    const QString &path() const { return path_; }
    int fd() const { return fd_; }

    // Removes every entry but sub-folders (a link is removed, never followed).
    Failure empty_files();

    // open(), then empty_files(): a job's start once every check has passed.
    Failure open_emptied(const QString &path);

    // Removes the temporary files that a job stopped by force left here.
    void remove_leftovers();

    // An entry of the folder by name, links not followed: false when it cannot be looked at.
    bool stat_entry(const QString &name, struct stat *info) const;
    // Removes a file of the folder (a link itself, never its target); one
    // already gone is no failure. The failure says what went wrong, not which file.
    Failure remove(const QString &name) const;
    // name inside the folder, as the user knows it.
    QString file_path(const QString &name) const;

private:
    void close();
    int fd_ = -1;
    QString path_;
};

// One output file on its way: a fresh hidden file inside the folder, renamed
// to its name by commit() and removed when it is not committed.
class AtomicFile {
public:
    AtomicFile(const OutputFolder &folder, const QString &name);
    // The same in the folder open at folder_fd, for the program's own files
    // outside any job (the settings), which take no lock.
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
    int folder_fd_;
    QString name_;
    QByteArray temporary_;
    std::FILE *stream_ = nullptr;
};

// Writes bytes as the file name of folder, whole or not at all.
Failure write_whole_file(const OutputFolder &folder, const QString &name, const void *bytes, size_t size);
