#pragma once
// A file opened to be read only when it is a regular file (links followed),
// and without blocking: a pipe or device put in place of a page or a PDF
// would otherwise stop the job in open() or feed a reader forever. What was
// opened is what fstat saw, so a file swapped after a check is caught here.
#include <QByteArray>
#include <sys/stat.h>

class RegularFile {
public:
    explicit RegularFile(const QByteArray &native);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Why it is not open: the errno value of open() or fstat(), or 0 when
    // the entry is there but is not a regular file.
    int error() const { return error_; }
    bool special() const { return fd_ < 0 && error_ == 0; }
    // What fstat said of the open file.
    const struct stat &info() const { return info_; }

private:
    int fd_ = -1;
    int error_ = 0;
    struct stat info_ {};
};
