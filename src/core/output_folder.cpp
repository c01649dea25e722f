#include "output_folder.h"

#include "folder_listing.h"
#include "native_path.h"
#include "paths.h"
#include "failure.h"
#include "text.h"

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

// A name that stays one folder below the one it is made in.
bool is_plain_name(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Refuses the output folder open at fd when it is input itself (an image
// folder) or the folder that holds input (a PDF): the removal of earlier
// results must never reach what the job reads.
Failure input_refusal(int fd, const QString &input, const QString &path)
{
    if (input.isEmpty())
        return Failure();
    struct stat output, own, holder;
    if (::fstat(fd, &output) != 0)
        return Failure();
    const bool is_input = ::stat(native_path(input).constData(), &own) == 0 && S_ISDIR(own.st_mode)
                          && own.st_dev == output.st_dev && own.st_ino == output.st_ino;
    const bool holds_input = ::stat(native_path(parent_folder(input)).constData(), &holder) == 0
                             && holder.st_dev == output.st_dev && holder.st_ino == output.st_ino;
    if (is_input)
        return Failure(Text::tr("图片文件夹不能同时作为它自己的输出文件夹“%1”，请换一个文件夹").arg(path));
    if (holds_input)
        return Failure(Text::tr("输出文件夹“%1”就是“%2”所在的文件夹，结果不能和输入放在一起，请换一个输出文件夹")
                           .arg(path, input));
    return Failure();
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
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), kind_(other.kind_), own_(std::move(other.own_))
{
}

OutputFolder &OutputFolder::operator=(OutputFolder &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        kind_ = other.kind_;
        own_ = std::move(other.own_);
    }
    return *this;
}

void OutputFolder::close()
{
    own_.reset();
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the descriptor
    fd_ = -1;
}

OutputPlace::OutputPlace(const QString &path)
{
    if (path.isEmpty())
        return;
    base = parent_folder(path);
    folders << file_name(path);
}

QString OutputPlace::path() const
{
    QString path = base;
    for (const QString &name : folders)
        path = join_path(path, name);
    return path;
}

Failure OutputFolder::open(const OutputPlace &place, JobKind kind, const QString &input)
{
    close();
    path_ = place.path();
    kind_ = kind;
    // The base is the user's own choice and may be reached through a link;
    // below it nothing is followed, so the output cannot leave it.
    QString reached = place.base;
    for (const QString &name : place.folders) {
        reached = join_path(reached, name);
        if (!is_plain_name(name))
            return Failure(Text::tr("输出文件夹“%1”的名字不能用作文件夹名，已停止，什么也没有改动").arg(reached));
    }
    if (place.folders.isEmpty())
        return Failure(Text::tr("没有给出输出文件夹，已停止，什么也没有改动"));
    int fd = ::open(native_path(place.base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failure::from_errno(Text::tr("无法打开输出文件夹"), place.base, errno);
    reached = place.base;
    for (const QString &name : place.folders) {
        reached = join_path(reached, name);
        const QByteArray native = native_path(name);
        if (::mkdirat(fd, native.constData(), 0777) != 0 && errno != EEXIST) {
            const int cause = errno;
            ::close(fd);
            return Failure::from_errno(Text::tr("无法创建输出文件夹"), reached, cause);
        }
        // O_NOFOLLOW: a link, there before or swapped in since, is refused.
        const int inner = ::openat(fd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int cause = errno;
        struct stat info;
        const bool link = inner < 0 && ::fstatat(fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISLNK(info.st_mode);
        ::close(fd);
        if (inner < 0) {
            if (link || cause == ELOOP)
                return link_refusal(reached);
            if (cause == ENOTDIR)
                return taken_refusal(reached);
            return Failure::from_errno(Text::tr("无法打开输出文件夹"), reached, cause);
        }
        fd = inner;
    }
    if (Failure refusal = input_refusal(fd, input, path_)) {
        ::close(fd);
        return refusal;
    }
    // A lock on the folder itself: every job of this program, in any process,
    // takes it before it writes there. File systems without locks go on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return Failure(
            Text::tr("另一个任务正在写入这个文件夹“%1”，两个任务同时写入会弄乱结果。请等它完成后再试").arg(path_));
    }
    fd_ = fd;
    own_ = std::make_unique<OwnFiles>();
    own_->load(fd_);
    const QByteArray record = own_->text();
    // Bookkeeping: a record that cannot be written only keeps our files longer.
    write_whole_file(fd_, QString::fromLatin1(OwnFiles::record_name()), record.constData(), size_t(record.size()));
    own_->append_from_now();
    return Failure();
}

Failure OutputFolder::remove_earlier(const std::function<bool(const QByteArray &)> &own_naming)
{
    if (own_->had_record())
        return remove_recorded([](const QByteArray &) { return true; });
    std::vector<QByteArray> names;
    int cause = 0;
    if (!list_entries(fd_, &names, &cause))
        return Failure::from_errno(Text::tr("无法打开输出文件夹"), path_, cause);
    for (const QByteArray &name : names) {
        struct stat info;
        // A link is removed, never followed; a folder is never removed.
        if (!own_naming(name) || ::fstatat(fd_, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            continue;
        if (::unlinkat(fd_, name.constData(), 0) != 0 && errno != ENOENT)
            return Failure::from_errno(Text::tr("无法清空输出文件夹，删不掉其中的"),
                                       join_path(path_, path_from_native(name)), errno);
    }
    return Failure();
}

Failure OutputFolder::remove_recorded(const std::function<bool(const QByteArray &)> &which)
{
    for (const QByteArray &name : own_->still_written(kind_, which)) {
        if (::unlinkat(fd_, name.constData(), 0) != 0 && errno != ENOENT)
            return Failure::from_errno(Text::tr("无法删除上次任务留下的结果"),
                                       join_path(path_, path_from_native(name)), errno);
        own_->forget(name);
    }
    return Failure();
}

Failure OutputFolder::open_without_earlier(const OutputPlace &place, JobKind kind, const QString &input,
                                           const std::function<bool(const QByteArray &)> &own_naming)
{
    if (Failure refusal = open(place, kind, input))
        return refusal;
    return remove_earlier(own_naming);
}

void OutputFolder::wrote(const QByteArray &name, const struct stat &info) const
{
    if (own_)
        own_->wrote(kind_, name, info);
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

QString OutputFolder::file_path(const QString &name) const
{
    return join_path(path_, name);
}

AtomicFile::AtomicFile(const OutputFolder &folder, const QString &name) : AtomicFile(folder.fd(), name)
{
    folder_ = &folder;
}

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
    const QByteArray name = native_path(name_);
    // Recorded before it takes its name, so a job killed in between still
    // knows the file as its own; renaming keeps what the record holds.
    struct stat info;
    if (!cause && folder_ && ::fstatat(folder_fd_, temporary_.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        folder_->wrote(name, info);
    // renameat replaces whatever holds the name, a link included, and never writes through it.
    if (!cause && ::renameat(folder_fd_, temporary_.constData(), folder_fd_, name.constData()) != 0)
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

namespace {

template <typename Folder>
Failure write_whole(const Folder &folder, const QString &name, const void *bytes, size_t size)
{
    AtomicFile file(folder, name);
    if (Failure failure = file.open())
        return failure;
    if (Failure failure = file.write(bytes, size))
        return failure;
    return file.commit();
}

}  // namespace

Failure write_whole_file(const OutputFolder &folder, const QString &name, const void *bytes, size_t size)
{
    return write_whole(folder, name, bytes, size);
}

Failure write_whole_file(int folder_fd, const QString &name, const void *bytes, size_t size)
{
    return write_whole(folder_fd, name, bytes, size);
}
