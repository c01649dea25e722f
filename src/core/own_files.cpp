/*
 * Keeps a map from file name to the job kind and file state last written under it, backed by a
 * text record inside the folder. load comes first, since it sets the folder descriptor the others
 * use, and it takes no lock, so it must finish before threads share the object. text gives the
 * content for a fresh record, append_from_now opens the record, and wrote then adds to both map
 * and file. Entries are checked against the disk on loading and again when still_written hands
 * them out.
 */
#include "own_files.h"

#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray kRecordName = QByteArrayLiteral(".lumarel-pages");
// Version 1 was the conversion's own: "name dev inode size time" lines.
const QByteArray kHeadV1 = QByteArrayLiteral("lumarel-pages 1");
const QByteArray kHead = QByteArrayLiteral("lumarel-pages 2\n");
// A line a file: far below this even for the longest PDF.
constexpr off_t kRecordMaxBytes = 64 << 20;

// In the order of JobKind: the position is cast to the enum and back. The words themselves are
// stored in records, so changing one makes load skip older lines.
const char *const kKindNames[] = {"convert", "long", "column", "grid", "compress"};

bool kind_of(const QByteArray &text, JobKind *kind)
{
    for (int i = 0; i < 5; ++i)
        if (text == kKindNames[i]) {
            *kind = JobKind(i);
            return true;
        }
    return false;
}

long long modified_ns(const struct stat &info)
{
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// The record's bytes, read without following a link or blocking on a pipe.
QByteArray read_record(int folder_fd, bool *found)
{
    *found = false;
    const int fd = ::openat(folder_fd, kRecordName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat info;
    // Checked before the buffer is sized: at most 67108864 bytes, which fits the int that resize
    // takes.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kRecordMaxBytes) {
        *found = true;
        bytes.resize(int(info.st_size));
        ssize_t got = 0;
        while (got < info.st_size) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(info.st_size - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // The file may have shrunk since fstat, so just the bytes really read are kept.
        bytes.truncate(int(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

OwnFiles::~OwnFiles()
{
    if (append_fd_ >= 0)
        ::close(append_fd_);
}

const QByteArray &OwnFiles::record_name()
{
    return kRecordName;
}

void OwnFiles::load(int folder_fd)
{
    folder_fd_ = folder_fd;
    const QByteArray bytes = read_record(folder_fd, &had_record_);
    // split gives one empty item for empty bytes, so front() is valid even without a record.
    const QList<QByteArray> lines = bytes.split('\n');
    const bool v1 = lines.front().startsWith(kHeadV1);
    if (!v1 && lines.front() + '\n' != kHead)
        return;  // damaged or foreign: nothing in it is taken as ours
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        // A line cut short by a job killed while adding it is passed over.
        if (fields.size() != (v1 ? 5 : 6))
            continue;
        Entry entry;
        // Version 1 lines have no kind field, so the name is at 0 and the entry keeps the default,
        // Convert.
        const int at = v1 ? 0 : 1;
        if (!v1 && !kind_of(fields[0], &entry.kind))
            continue;
        const QByteArray name = v1 ? fields[0] : QByteArray::fromPercentEncoding(fields[1]);
        bool ok[4] = {};
        entry.device = dev_t(fields[at + 1].toULongLong(&ok[0]));
        entry.inode = ino_t(fields[at + 2].toULongLong(&ok[1]));
        entry.size = off_t(fields[at + 3].toLongLong(&ok[2]));
        entry.modified_ns = fields[at + 4].toLongLong(&ok[3]);
        // A name with a slash could lead out of the folder when holds looks it up.
        if (!(ok[0] && ok[1] && ok[2] && ok[3]) || name.isEmpty() || name.contains('/'))
            continue;
        // Later lines are later writes of the same name.
        entries_[name] = entry;
    }
    for (auto entry = entries_.begin(); entry != entries_.end();)
        entry = holds(entry->first, entry->second) ? std::next(entry) : entries_.erase(entry);
}

QByteArray OwnFiles::text() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    QByteArray text = kHead;
    for (const auto &[name, entry] : entries_)
        text += line(name, entry);
    return text;
}

// Opens without O_CREAT, so the record must already be in the folder; on failure append_fd_ stays
// -1 and wrote updates the map alone.
void OwnFiles::append_from_now()
{
    // A link planted under the record's name is not written through; the
    // files then stay unrecorded, which only keeps them longer.
    append_fd_ = ::openat(folder_fd_, kRecordName.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
}

// The callback runs with the mutex held, so it must not call a locking method of this object.
std::vector<QByteArray> OwnFiles::still_written(JobKind kind,
                                               const std::function<bool(const QByteArray &)> &which) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<QByteArray> names;
    for (const auto &[name, entry] : entries_)
        if (entry.kind == kind && which(name) && holds(name, entry))
            names.push_back(name);
    return names;
}

void OwnFiles::wrote(JobKind kind, const QByteArray &name, const struct stat &info)
{
    const Entry entry {kind, info.st_dev, info.st_ino, info.st_size, modified_ns(info)};
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_[name] = entry;
    if (append_fd_ < 0)
        return;
    // One write a line: O_APPEND keeps lines of several threads whole.
    const QByteArray text = line(name, entry);
    [[maybe_unused]] const ssize_t written = ::write(append_fd_, text.constData(), size_t(text.size()));
}

// Drops the name from the map alone; its line in the record stays until the next rewrite, and load
// discards it because holds finds no such file.
void OwnFiles::forget(const QByteArray &name)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(name);
}

// A link under the name fails the regular-file test, since the link itself is looked at and not
// its target.
bool OwnFiles::holds(const QByteArray &name, const Entry &entry) const
{
    struct stat info;
    if (::fstatat(folder_fd_, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    return info.st_dev == entry.device && info.st_ino == entry.inode && info.st_size == entry.size
           && modified_ns(info) == entry.modified_ns;
}

QByteArray OwnFiles::line(const QByteArray &name, const Entry &entry)
{
    // Percent-encoding turns tabs and line breaks in a name into %09 and %0A, so a name cannot
    // split its own line or fields.
    return QByteArray(kKindNames[int(entry.kind)]) + '\t' + name.toPercentEncoding() + '\t'
           + QByteArray::number(qulonglong(entry.device)) + '\t' + QByteArray::number(qulonglong(entry.inode)) + '\t'
           + QByteArray::number(qlonglong(entry.size)) + '\t' + QByteArray::number(entry.modified_ns) + '\n';
}
