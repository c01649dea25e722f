#include "output_folder.h"

#include "folder_listing.h"
#include "paths.h"
#include "failure.h"
#include "text.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// A hidden name no image test takes, unpredictable so that nothing can be
// planted under it beforehand (and O_EXCL refuses it if something was).
QByteArray fresh_temporary_name()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator {std::random_device {}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    QByteArray name = QByteArrayLiteral(".lumarel-");
    for (int i = 0; i < kOwnRandomLength; ++i)
        name += letters[pick(generator)];
    return name + QByteArrayLiteral(".part");
}

// The names of the entries of the open folder fd, "." and ".." left out.
// Nothing when it cannot be read, with errno in *error.
bool list_entries(int fd, std::vector<QByteArray> *names, int *error)
{
    const int copy = ::dup(fd);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        *error = errno;
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    return true;
}

Failure link_refusal(const QString &path)
{
    return Failure(Text::tr("输出文件夹“%1”是一个链接，指向别的地方。清空或写入它会动到别处的文件，已停止。"
                          "请删掉这个链接，或把它改名后再试")
                       .arg(path));
}

Failure taken_refusal(const QString &path)
{
    return Failure(Text::tr("输出文件夹“%1”的位置被一个同名的文件占用了，无法在那里放结果。"
                          "请把这个文件移走或改名后再试")
                       .arg(path));
}

// Nothing for 0, else what the errno value means.
Failure failure_of(int error_number)
{
    return error_number ? Failure::from_errno(error_number) : Failure();
}

}  // namespace

OutputFolder::~OutputFolder()
{
    close();
}

OutputFolder::OutputFolder(OutputFolder &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

OutputFolder &OutputFolder::operator=(OutputFolder &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void OutputFolder::close()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the descriptor
    fd_ = -1;
}

Failure OutputFolder::open(const QString &path)
{
    close();
    path_ = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return Failure::from_errno(Text::tr("无法打开输出文件夹"), path, errno);
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return Failure::from_errno(Text::tr("无法创建输出文件夹"), path, errno);
    } else if (S_ISLNK(info.st_mode)) {
        return link_refusal(path);
    } else if (!S_ISDIR(info.st_mode)) {
        return taken_refusal(path);
    }
    // O_NOFOLLOW: a link swapped in since the look above is refused here.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return link_refusal(path);
        if (cause == ENOTDIR)
            return taken_refusal(path);
        return Failure::from_errno(Text::tr("无法打开输出文件夹"), path, cause);
    }
    // A lock on the folder itself: every job of this program, in any process,
    // takes it before it writes there. File systems without locks go on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return Failure(
            Text::tr("另一个任务正在写入这个文件夹“%1”，两个任务同时写入会弄乱结果。请等它完成后再试").arg(path));
    }
    fd_ = fd;
    return Failure();
}

Failure OutputFolder::empty_files()
{
    std::vector<QByteArray> names;
    int cause = 0;
    if (!list_entries(fd_, &names, &cause))
        return Failure::from_errno(Text::tr("无法打开输出文件夹"), path_, cause);
    for (const QByteArray &name : names) {
        struct stat info;
        if (::fstatat(fd_, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            continue;  // never remove a folder the user put there
        if (::unlinkat(fd_, name.constData(), 0) != 0 && errno != ENOENT)
            return Failure::from_errno(Text::tr("无法清空输出文件夹，删不掉其中的"),
                                       join_path(path_, QFile::decodeName(name)), errno);
    }
    return Failure();
}

Failure OutputFolder::open_emptied(const QString &path)
{
    if (Failure refusal = open(path))
        return refusal;
    return empty_files();
}

void OutputFolder::remove_leftovers()
{
    std::vector<QByteArray> names;
    int cause = 0;
    if (!list_entries(fd_, &names, &cause))
        return;
    for (const QByteArray &name : names) {
        struct stat info;
        // The lock is held: no job of ours is writing any of them now.
        if (is_own_temporary_name(name) && ::fstatat(fd_, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            ::unlinkat(fd_, name.constData(), 0);
    }
}

bool OutputFolder::stat_entry(const QString &name, struct stat *info) const
{
    return ::fstatat(fd_, QFile::encodeName(name).constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

Failure OutputFolder::remove(const QString &name) const
{
    if (::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT)
        return Failure();
    return Failure::from_errno(errno);
}

QString OutputFolder::file_path(const QString &name) const
{
    return join_path(path_, name);
}

AtomicFile::AtomicFile(const OutputFolder &folder, const QString &name) : AtomicFile(folder.fd(), name) {}

AtomicFile::AtomicFile(int folder_fd, const QString &name) : folder_fd_(folder_fd), name_(name) {}

AtomicFile::~AtomicFile()
{
    discard();
}

Failure AtomicFile::open()
{
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = fresh_temporary_name();
        const int fd = ::openat(folder_fd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Failure::from_errno(errno);
        }
        temporary_ = name;
        stream_ = ::fdopen(fd, "wb");
        if (!stream_) {
            const int cause = errno;
            ::close(fd);
            discard();
            return Failure::from_errno(cause);
        }
        return Failure();
    }
    return Failure::from_errno(EEXIST);
}

Failure AtomicFile::write(const void *bytes, size_t size)
{
    errno = 0;
    if (size && std::fwrite(bytes, 1, size, stream_) != size)
        return Failure::from_errno(errno ? errno : EIO);
    return Failure();
}

Failure AtomicFile::set_mode(unsigned mode)
{
    return failure_of(::fchmod(::fileno(stream_), mode_t(mode)) == 0 ? 0 : errno);
}

Failure AtomicFile::sync()
{
    if (std::fflush(stream_) != 0)
        return Failure::from_errno(errno ? errno : EIO);
    return failure_of(::fsync(::fileno(stream_)) == 0 ? 0 : errno);
}

Failure AtomicFile::commit()
{
    if (!stream_)
        return Failure::from_errno(EBADF);
    int cause = 0;
    errno = 0;
    if (std::fflush(stream_) != 0)
        cause = errno ? errno : EIO;
    if (std::fclose(stream_) != 0 && !cause)
        cause = errno ? errno : EIO;
    stream_ = nullptr;
    // renameat replaces whatever holds the name, a link included, and never writes through it.
    if (!cause
        && ::renameat(folder_fd_, temporary_.constData(), folder_fd_, QFile::encodeName(name_).constData()) != 0)
        cause = errno;
    if (cause)
        discard();
    temporary_.clear();
    return failure_of(cause);
}

void AtomicFile::discard()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.isEmpty())
        ::unlinkat(folder_fd_, temporary_.constData(), 0);
    temporary_.clear();
}

Failure write_whole_file(const OutputFolder &folder, const QString &name, const void *bytes, size_t size)
{
    AtomicFile file(folder, name);
    if (Failure failure = file.open())
        return failure;
    if (Failure failure = file.write(bytes, size))
        return failure;
    return file.commit();
}
