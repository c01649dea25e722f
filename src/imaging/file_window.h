#pragma once
// A file read through a window of its bytes, so that walking its chunks or
// markers costs no more reads than the file itself.
#include <QtGlobal>
#include <cerrno>
#include <unistd.h>
#include <vector>

class FileWindow {
public:
    explicit FileWindow(int fd) : fd_(fd), buffer_(1 << 16) {}

    // The count bytes at at, or nullptr when the file ends before them.
    const unsigned char *at(quint64 at, size_t count)
    {
        if (at < start_ || at + count > start_ + size_) {
            ssize_t got;
            do
                got = ::pread(fd_, buffer_.data(), buffer_.size(), off_t(at));
            while (got < 0 && errno == EINTR);
            start_ = at;
            size_ = got > 0 ? quint64(got) : 0;
            if (at + count > start_ + size_)
                return nullptr;
        }
        return buffer_.data() + (at - start_);
    }

    // Where the bytes held now end.
    quint64 held_end() const { return start_ + size_; }

private:
    int fd_;
    std::vector<unsigned char> buffer_;
    quint64 start_ = 0, size_ = 0;
};
