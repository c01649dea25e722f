/*
 * Remembers written page files by device, inode, size and modification time, so that stale ones
 * can be deleted while replaced files stay. The constructor loads the map from the record file,
 * wrote() adds or renews an entry, remove_from() deletes files and their entries, and save()
 * writes the map back. Entries are compared with the folder again at each removal and save, never
 * taken on trust. The mutex guards the map once it is built. The folder is held by reference and
 * must outlive the record.
 */
#include "page_record.h"

#include "output_folder.h"
#include "failure.h"
#include "text.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRecordName = QByteArrayLiteral(".lumarel-pages");
// Compared as a prefix, since save() puts a tab and the PDF's path after it on the same line.
const QByteArray kRecordHead = QByteArrayLiteral("lumarel-pages 1");
// A line a page: far below this even for the longest PDF.
constexpr off_t kRecordMaxBytes = 64 << 20;

// Nanoseconds let a rewrite within the same second still show: 2 s and 5 ns become 2000000005.
long long modified_ns(const struct stat &info)
{
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// The record's bytes, read without following a link or blocking on a pipe.
QByteArray read_record(int folder_fd)
{
    // Opened relative to the folder's descriptor, so the record comes from that very folder even
    // if its path has since been renamed.
    const int fd = ::openat(folder_fd, kRecordName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat info;
    // The check is made on the open descriptor, so what is tested is what is read. Anything but a
    // regular file of acceptable size gives empty bytes, which the constructor takes as no record.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kRecordMaxBytes) {
        bytes.resize(int(info.st_size));
        ssize_t got = 0;
        // One read may deliver less than asked for, so it goes on until the size is reached, the
        // file ends or an error other than an interruption comes.
        while (got < info.st_size) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(info.st_size - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // If the file shrank meanwhile or a read failed, the unfilled tail is cut off.
        bytes.truncate(int(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

bool PageRecord::Identity::operator==(const Identity &other) const
{
    return device == other.device && inode == other.inode && size == other.size && modified_ns == other.modified_ns;
}

PageRecord::PageRecord(const OutputFolder &folder) : folder_(folder)
{
    // Splitting empty bytes still gives one empty line, so a missing record is turned away by the
    // head test.
    const QList<QByteArray> lines = read_record(folder.fd()).split('\n');
    if (lines.isEmpty() || !lines.front().startsWith(kRecordHead))
        return;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        // A damaged line costs only its own entry. The empty piece after the last newline is
        // dropped here too.
        if (fields.size() != 5)
            continue;
        const QString name = QString::fromLatin1(fields[0]);
        bool ok[4] = {};
        Identity identity;
        identity.device = dev_t(fields[1].toULongLong(&ok[0]));
        identity.inode = ino_t(fields[2].toULongLong(&ok[1]));
        identity.size = off_t(fields[3].toLongLong(&ok[2]));
        identity.modified_ns = fields[4].toLongLong(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && is_page_file_from(name, 0))
            pages_[name] = identity;
    }
}

bool PageRecord::is_page_file_from(const QString &name, int first)
{
    const QString prefix = QStringLiteral("page_");
    const QString suffix = QStringLiteral(".png");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    // page_0.png passes, while page_.png and page_07.png do not.
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return false;
    // Compared with 0 to 9 directly, because QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Without leading zeros, 11 digits are already beyond any int, so they count as late enough
    // without a conversion, which could overflow and give 0.
    return digits.size() > 10 || digits.toLongLong() >= first;
}

// Takes no lock itself: remove_from() and save() call it while holding mutex_, which is not
// recursive.
bool PageRecord::still_written(const QString &name, const Identity &identity) const
{
    struct stat info;
    if (!folder_.stat_entry(name, &info) || !S_ISREG(info.st_mode))
        return false;
    return identity == Identity {info.st_dev, info.st_ino, info.st_size, modified_ns(info)};
}

// Call it once the file is complete: the identity is read from disk now, and a later write would
// make the entry no longer match.
void PageRecord::wrote(const QString &name)
{
    struct stat info;
    if (!folder_.stat_entry(name, &info))
        return;
    // Locked only after the stat, so threads do not wait for one another's disk access.
    const std::lock_guard<std::mutex> lock(mutex_);
    pages_[name] = Identity {info.st_dev, info.st_ino, info.st_size, modified_ns(info)};
}

Failure PageRecord::remove_from(int first)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The loop header has no increment, because erase() already returns the next entry.
    for (auto page = pages_.begin(); page != pages_.end();) {
        if (!is_page_file_from(page->first, first) || !still_written(page->first, page->second)) {
            ++page;
            continue;
        }
        // The first failed removal ends the work. Pages deleted before it have left the map; this
        // one and those after it stay recorded.
        if (Failure failure = folder_.remove(page->first))
            return failure.about(Text::tr("页面都已导出，但无法删除上次转换留下的多余页面"),
                                 folder_.file_path(page->first));
        page = pages_.erase(page);
    }
    return Failure();
}

Failure PageRecord::save(const QString &pdf_path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Percent-encoding keeps tabs and newlines in the path from being taken for separators.
    QByteArray text = kRecordHead + '\t' + QUrl::toPercentEncoding(pdf_path) + '\n';
    for (const auto &[name, identity] : pages_) {
        if (!still_written(name, identity))
            continue;
        // The five fields must keep the order in which the constructor reads them.
        text += name.toLatin1() + '\t' + QByteArray::number(qulonglong(identity.device)) + '\t'
                + QByteArray::number(qulonglong(identity.inode)) + '\t' + QByteArray::number(qlonglong(identity.size))
                + '\t' + QByteArray::number(identity.modified_ns) + '\n';
    }
    return write_whole_file(folder_, QString::fromLatin1(kRecordName), text.constData(), size_t(text.size()));
}
