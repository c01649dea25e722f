#include "settings.h"

#include "native_path.h"
#include "output_folder.h"
#include "paths.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Qt 5's UTF-8 decoding drops a leading U+FEFF as a byte order mark; a value
// may really begin with one. Behind a space it is never leading.
QString from_utf8(const std::string &text)
{
    const std::string guarded = ' ' + text;
    return QString::fromUtf8(guarded.data(), int(guarded.size())).mid(1);
}

// The member that keeps the exact bytes of key's value when they are not UTF-8.
std::string bytes_key(const QString &key)
{
    return key.toStdString() + ":bytes";
}

// Far more than a settings file needs; nlohmann's copy and our writer recurse
// once a level, so a deeper document never reaches them.
constexpr int max_depth = 64;

// Whether brackets nest at most max_depth deep outside strings. The parser stops
// at the first error, so where the bytes stop being JSON the count may be off
// without harm.
bool shallow(const QByteArray &bytes)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return false;
        } else if (c == ']' || c == '}') {
            depth = std::max(depth - 1, 0);
        }
    }
    return true;
}

std::optional<json> parse_object(const QByteArray &bytes)
{
    if (bytes.size() > settings_max_size || !shallow(bytes))
        return std::nullopt;
    json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

void append_quoted(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : text) {  // UTF-16 units: above U+FFFF gives the surrogate pair
        const ushort u = c.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u > 0x7e) {
                out += "\\u";
                out += hex[(u >> 12) & 15];
                out += hex[(u >> 8) & 15];
                out += hex[(u >> 4) & 15];
                out += hex[u & 15];
            } else {
                out += char(u);
            }
        }
    }
    out += '"';
}

void append_value(QByteArray &out, const json &value)
{
    if (value.is_string()) {
        append_quoted(out, from_utf8(value.get<std::string>()));
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_quoted(out, from_utf8(key));
            out += ": ";
            append_value(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(out, item);
        }
        out += ']';
    } else {
        out += QByteArray::fromStdString(value.dump());  // numbers, true, false, null
    }
}

QByteArray format_object(const json &object)
{
    QByteArray out;
    append_value(out, object);
    return out;
}

// What stands at a settings path. Only a regular file is read; anything else
// (a pipe would block the open, a device may never end) is never opened.
struct Entry {
    enum Kind { Missing, Regular, Link, Other, Unreadable } kind = Missing;
    QByteArray bytes;  // a regular file's bytes, at most one more than the limit
    mode_t mode = 0;   // a regular file's permissions
    int error = 0;     // why it could not be read
};

Entry look_at(const QString &path)
{
    Entry entry;
    const QByteArray name = native_path(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        entry.kind = errno == ENOENT ? Entry::Missing : Entry::Unreadable;
        entry.error = errno;
        return entry;
    }
    if (S_ISLNK(info.st_mode)) {
        entry.kind = Entry::Link;
        return entry;
    }
    if (!S_ISREG(info.st_mode)) {
        entry.kind = Entry::Other;
        return entry;
    }
    // Swapped for something else since the look: the flags keep the open from
    // following a link or waiting on a pipe, fstat tells what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        entry.kind = errno == ELOOP ? Entry::Link : errno == ENOENT ? Entry::Missing : Entry::Unreadable;
        entry.error = errno;
        return entry;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        entry.kind = Entry::Other;
        return entry;
    }
    entry.kind = Entry::Regular;
    entry.mode = info.st_mode & 07777;
    // Larger than the limit is damaged: no need to read more than one byte past it.
    entry.bytes.resize(int(std::min<off_t>(info.st_size, settings_max_size) + 1));
    qsizetype got = 0;
    while (got < entry.bytes.size()) {
        const ssize_t n = ::read(fd, entry.bytes.data() + got, size_t(entry.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            entry.kind = Entry::Unreadable;
            entry.error = errno;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    entry.bytes.truncate(int(got));
    return entry;
}

}  // namespace

Failure settings_replace_file(const QString &path, const QByteArray &bytes, int mode)
{
    const QString place = absolute_path(path);
    const int folder = ::open(native_path(parent_folder(place)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Failure::from_errno(Text::tr("无法写入"), path, errno);
    // A fresh file beside it, renamed over the name: a link there is replaced, never followed.
    AtomicFile file(folder, place.mid(place.lastIndexOf(QLatin1Char('/')) + 1));
    Failure failure = file.open();
    if (!failure)
        failure = file.write(bytes.constData(), size_t(bytes.size()));
    if (!failure && mode >= 0)
        failure = file.set_mode(unsigned(mode));
    if (!failure)
        failure = file.sync();
    if (!failure)
        failure = file.commit();
    file.discard();  // while the folder's descriptor is still open
    ::close(folder);
    return failure ? failure.about(Text::tr("无法写入"), path) : failure;
}

QByteArray settings_quote(const QString &text)
{
    QByteArray out;
    append_quoted(out, text);
    return out;
}

QByteArray settings_format(const QByteArray &json_object_text)
{
    const auto object = parse_object(json_object_text);
    return object ? format_object(*object) : QByteArray();
}

namespace {

// The value of key in a parsed store, its exact bytes when they still read as it.
std::optional<QString> member_value(const json &object, const QString &key)
{
    const auto member = object.find(key.toStdString());
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    const QString value = from_utf8(member->get<std::string>());
    // The exact bytes count only while they still read as the value: a
    // program that knows nothing of them may have changed the value since.
    const auto exact = object.find(bytes_key(key));
    if (exact != object.end() && exact->is_string()) {
        const QString decoded = path_from_native(QByteArray::fromPercentEncoding(
            QByteArray::fromStdString(exact->get<std::string>())));
        if (has_foreign_bytes(decoded) && readable_text(decoded) == value)
            return decoded;
    }
    return value;
}

}  // namespace

std::optional<QString> settings_read(const QString &key, const QString &path)
{
    return settings_read_all({key}, path).front();
}

std::vector<std::optional<QString>> settings_read_all(const QStringList &keys, const QString &path)
{
    std::vector<std::optional<QString>> values(size_t(keys.size()));
    const Entry file = look_at(path);
    if (file.kind != Entry::Regular)
        return values;
    const auto object = parse_object(file.bytes);
    if (!object)
        return values;
    for (int i = 0; i < keys.size(); ++i)
        values[size_t(i)] = member_value(*object, keys[i]);
    return values;
}

bool settings_write(const QString &key, const QString &value, const QString &path)
{
    json object = json::object();
    const Entry file = look_at(path);
    switch (file.kind) {
    case Entry::Missing:
    case Entry::Link:  // not ours to follow: the rename below replaces the link itself
        break;
    case Entry::Other:
        std::fprintf(stderr, "lumarel: %s is not a regular file, settings will not be kept\n",
                     qPrintable(readable_text(path)));
        return false;
    case Entry::Unreadable:
        std::fprintf(stderr, "lumarel: cannot read %s: %s\n", qPrintable(readable_text(path)),
                     std::strerror(file.error));
        return false;
    case Entry::Regular:
        if (const auto parsed = parse_object(file.bytes)) {
            object = *parsed;
        } else {
            // Keep what the user had: the damaged file moves aside, over an older backup.
            const QByteArray backup = native_path(path + QStringLiteral(".bak"));
            if (::rename(native_path(path).constData(), backup.constData()) != 0) {
                std::fprintf(stderr, "lumarel: cannot move damaged %s aside\n", qPrintable(readable_text(path)));
                return false;
            }
        }
        break;
    }
    // JSON holds only Unicode: a value with bytes that are not UTF-8 (a path
    // from a GBK zip) is stored readably, its exact bytes percent-encoded beside it.
    object[key.toStdString()] = readable_text(value).toStdString();
    if (has_foreign_bytes(value))
        object[bytes_key(key)] = native_path(value).toPercentEncoding().toStdString();
    else
        object.erase(bytes_key(key));

    // A file the user made keeps its permissions; a new one gets the umask's.
    if (const Failure failure =
            settings_replace_file(path, format_object(object), file.kind == Entry::Regular ? int(file.mode) : -1)) {
        std::fprintf(stderr, "lumarel: %s\n", qPrintable(readable_text(failure.reason())));
        return false;
    }
    return true;
}
