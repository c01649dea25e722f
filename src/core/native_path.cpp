/*
 * Converts between raw file name bytes and QString, and between either of these and a form that a
 * person can read or type. Decoding walks the bytes with a strict UTF-8 check and turns each byte
 * that fails it into one lone surrogate, and encoding reverses that. The functions that scan
 * UTF-16 test for a real surrogate pair before testing for an escape, because the low half of a
 * pair can have the same value as an escape. Typed text is first turned into bytes and then
 * decoded again, so both routes give the same QString for the same bytes.
 */
#include "native_path.h"

namespace {

constexpr ushort kEscapeBase = 0xDC00;

// Starts at 0x80 because ASCII bytes always decode by themselves, so no escape ever stands for "/"
// or NUL.
bool is_escape(ushort u)
{
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF;
}

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0. Strict: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int sequence_length(const QByteArray &bytes, int at, char32_t *code)
{
    // Needs at < bytes.size(), since the lead byte is read before any length check.
    const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[at + i]); };
    const int left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    int length = 0;
    char32_t lowest = 0;
    // C0 and C1 could only begin overlong forms, and F5 and up only values above U+10FFFF, so they
    // are refused here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        *code = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        *code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        *code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return 0;
        *code = (*code << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
    // the surrogate U+D800.
    if (*code < lowest || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
        return 0;
    return length;
}

void append_utf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

int hex_digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

}  // namespace

QString path_from_native(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (int at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = sequence_length(bytes, at, &code);
        if (length == 0) {
            // Only this byte is consumed, so decoding resumes at the very next one: E6 41 becomes
            // U+DCE6 and then "A".
            text += QChar(ushort(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(ushort(code));
        }
        at += length;
    }
    return text;
}

QByteArray native_path(const QString &path)
{
    QByteArray out;
    // Three bytes per UTF-16 unit is the upper bound, as a pair takes four bytes for two units.
    out.reserve(path.size() * 3);
    for (int i = 0; i < path.size(); ++i) {
        const ushort u = path[i].unicode();
        // Must come before the escape test: U+1F480 is D83D DC80, and its low half alone would be
        // written as the byte 0x80.
        if (QChar::isHighSurrogate(u) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            append_utf8(out, QChar::surrogateToUcs4(u, path[i + 1].unicode()));
            ++i;
        } else if (is_escape(u)) {
            out += char(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

bool has_foreign_bytes(const QString &path)
{
    for (int i = 0; i < path.size(); ++i) {
        const ushort u = path[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode()))
            ++i;
        else if (is_escape(u))
            return true;
    }
    return false;
}

QString readable_text(const QString &text)
{
    if (!has_foreign_bytes(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (is_escape(u)) {
            // The value is 0x80 to 0xFF, so there are always two digits: U+DCB1 gives "\xB1".
            out += QStringLiteral("\\x") + QString::number(u - kEscapeBase, 16).toUpper();
        } else {
            out += text[i];
        }
    }
    return out;
}

QString path_from_readable(const QString &text)
{
    QByteArray bytes;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 3 < text.size() && text[i + 1] == QLatin1Char('x')) {
            const int high = hex_digit(text[i + 2]);
            const int low = hex_digit(text[i + 3]);
            // A first digit below 8 leaves the text literal, so typing "\x2F" cannot bring in a
            // "/"; -1 from a character that is no hex digit fails here too.
            if (high >= 8 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 3;
                continue;
            }
        }
        // A pair is passed on whole, because native_path would take its halves for lone
        // surrogates.
        bytes += native_path(text.mid(i, QChar::isHighSurrogate(text[i].unicode()) ? 2 : 1));
        if (QChar::isHighSurrogate(text[i].unicode()))
            ++i;
    }
    // Decoded afresh, typed "\xE6\x8A\xA5" is the same text as 报.
    return path_from_native(bytes);
}
