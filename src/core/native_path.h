#pragma once
// Paths as the file system holds them: any bytes but NUL. A name from a zip
// made on a GBK system is no UTF-8, and Qt's own decoding would turn its bytes
// into U+FFFD, after which the path names nothing. Here valid UTF-8 decodes as
// usual and every other byte B becomes the lone low surrogate U+DC00 + B (B is
// 0x80 or more), which encoding turns back into B: text and bytes go both ways
// without loss.
#include <QByteArray>
#include <QString>

// The path the bytes name, as text.
QString path_from_native(const QByteArray &bytes);

// The bytes to give the system for path. A lone surrogate that no decoding
// made (outside U+DC80..U+DCFF) becomes U+FFFD's bytes.
QByteArray native_path(const QString &path);

// Whether path holds a byte that is not UTF-8.
bool has_foreign_bytes(const QString &path);

// text for a person to read: each byte that is not UTF-8 shown as "\xB1".
QString readable_text(const QString &text);

// The reverse of readable_text for typed text: each "\x80".."\xFF" (two hex
// digits) becomes that byte. A name may hold those four characters itself,
// so the caller decides which of the two forms names the file.
QString path_from_readable(const QString &text);
