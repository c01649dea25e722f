/*
 * Opens first, then checks the descriptor itself; fd_ is set only once both checks pass, so the
 * destructor closes nothing else.
 */
#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

RegularFile::RegularFile(const QByteArray &native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(fd, &info_) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    if (!S_ISREG(info_.st_mode)) {
        ::close(fd);
        // error_ stays 0 here, which is what special() tests.
        return;
    }
    fd_ = fd;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}
