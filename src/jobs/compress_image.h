#pragma once
// One image of a compression: the size it comes out at, its encoding, the
// steps that keep a normal-mode output within 1 MiB, and the input's own
// bytes where a new encoding would only be larger.
#include "failure.h"
#include "image_files.h"

#include <QByteArray>
#include <QString>

class OutputFolder;

// What the normal mode promises: every output at most this many bytes.
constexpr long long kNormalMostBytes = 1048576;

struct ZipSettings {
    QString width_model;  // "720p", "1080p"; anything else is the normal mode
    QString type;         // "jpg" or "png"
    double divisor = 0;   // the normal mode's; 0: no shrink
    int quality = 92;     // JPEG's, 1..100
    long long most_bytes = 0;  // every output within this many bytes; 0: no limit
};

struct ZipSize {
    long long width = 0;
    long long height = 0;
};

// The size an image of w x h pixels comes out at, known from its header,
// before any step the normal mode's byte limit may add (which only shrinks).
ZipSize zip_output_size(const ZipSettings &settings, int w, int h);

// Whether the decoder of its format refuses an image of this size (libjpeg
// past 65,500 pixels a side, libvips past 10,000,000).
bool beyond_readers(const HeaderSize &size);

// Why a JPEG of this size cannot be written, in the program's words.
QString jpeg_too_large(ZipSize size);

// How one image of a compression went.
struct ZipOutcome {
    QString skipped;          // what is wrong with the image, in a few words, when it was skipped
    Failure output;           // the output folder failed to take it: the job ends
    bool sound = false;       // skipped, though not damaged: a library's limit was met
    bool refitted = false;    // over the byte limit: lower quality or size was needed
    bool kept_input = false;  // the input's own bytes were written
};

// Decodes the image at source with the loader of its own format, shrinks it
// and writes it to target in folder.
ZipOutcome zip_one_image(const QByteArray &source, const OutputFolder &folder, const QString &target,
                         const ZipSettings &settings);
