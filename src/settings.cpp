/*
 * Reads and writes string settings kept as members of one JSON object. Both directions parse the
 * whole file; a write changes one member in the parsed object, formats all of it again and
 * replaces the file. The output is built by hand rather than by the JSON library, which is used
 * only for scalars other than strings. Text passes through from_utf8 on its way to QString, for
 * keys as well as values.
 */
#include "settings.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// Qt 5's UTF-8 decoding drops a leading U+FEFF as a byte order mark; a value
// may really begin with one. Behind a space it is never leading.
QString from_utf8(const std::string &text)
{
    const std::string guarded = ' ' + text;
    return QString::fromUtf8(guarded.data(), int(guarded.size())).mid(1);
}

std::optional<json> parse_object(const QByteArray &bytes)
{
    // The last argument turns exceptions off: bad input, an empty file included, gives a discarded
    // value instead of a throw.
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

// Calls itself for nested objects and arrays, so members this program does not know survive a
// rewrite with their order kept.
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

}  // namespace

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

std::optional<QString> settings_read(const QString &key, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto object = parse_object(file.readAll());
    if (!object)
        return std::nullopt;
    const auto member = object->find(key.toStdString());
    // The type is tested before get, which would throw on a member that is not a string.
    if (member == object->end() || !member->is_string())
        return std::nullopt;
    return from_utf8(member->get<std::string>());
}

bool settings_write(const QString &key, const QString &value, const QString &path)
{
    json object = json::object();
    QFile file(path);
    if (file.exists()) {
        // Gives up rather than starting from an empty object, which would replace the user's other
        // settings with this one. A missing file does start empty.
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "lumarel: cannot read %s\n", qPrintable(path));
            return false;
        }
        const auto parsed = parse_object(file.readAll());
        file.close();
        if (parsed) {
            object = *parsed;
        } else {
            // Keep what the user had: the damaged file moves aside.
            const QString backup = path + QStringLiteral(".bak");
            // QFile::rename does not overwrite, so an older backup has to go first. Only the
            // latest damaged file is kept.
            QFile::remove(backup);
            if (!QFile::rename(path, backup)) {
                std::fprintf(stderr, "lumarel: cannot move damaged %s aside\n", qPrintable(path));
                return false;
            }
        }
    }
    // An existing key keeps its place and gets the new value; a new key goes to the end.
    object[key.toStdString()] = value.toStdString();

    // QSaveFile writes to a temporary file and replaces path only in commit(), so a failure before
    // that leaves the old settings in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(format_object(object)) < 0 || !out.commit()) {
        std::fprintf(stderr, "lumarel: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
