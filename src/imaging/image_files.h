#pragma once
// An image file of a folder as a job meets it: what the file turns out to be
// before any decoder sees it, and its path as the user knows it.
#include "failure.h"

#include <QByteArray>
#include <QString>
#include <optional>

// libjpeg refuses an image with a side longer than this, to write and to read.
constexpr int kJpegMostSide = 65500;

struct FolderEntry;

// What an image file turned out to be before any decoder saw it.
struct ImageInfo {
    bool jpeg = false;
    int orientation = 1;  // a JPEG's EXIF orientation (exif_orientation.h)
};

// Looks at the file at native without decoding it: a regular file with the
// signature of a PNG, or of a JPEG when jpeg_allowed. Fails with what is
// wrong with the file in a few words ("是一个空文件，不是图片"), or, when the
// file could not even be looked at, with the system's failure (is_system()),
// which the caller names.
Result<ImageInfo> check_image_file(const QByteArray &native, bool jpeg_allowed);

// The pixel size a file's header states.
struct HeaderSize {
    int width = 0;
    int height = 0;
    bool jpeg = false;
};

// The size a PNG's IHDR or a JPEG's frame states, read from the first bytes
// of a regular file without decoding it; nothing when no such header is found
// (check_image_file then says what the file is).
std::optional<HeaderSize> image_header_size(const QByteArray &native);

// The path of an entry of dir as the user sees it, marked when its name
// cannot be shown as it is.
QString shown_path(const QString &dir, const FolderEntry &entry);
