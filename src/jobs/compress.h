#pragma once
// Compression: every image of a folder shrunk and re-encoded into the
// output folder of its width mode.
#include "output_folder.h"
#include "worker.h"

#include <QString>

// What a compression takes, fixed when the job is made.
struct CompressSettings {
    QString width_model;   // "普通", "720p" or "1080p"
    QString picture_type;  // "jpg" or "png"
    long long zip_num = 92;  // the quality, clamped by the encoder
    QString png_dir;
    int threads = 0;       // 0: one per core
    OutputPlace output;    // none: the width mode's folder beside png_dir
    // Every output within this many bytes, by a lower quality or size; 0: the
    // mode's own, 1 MiB in the normal mode and no limit in a width mode.
    long long most_bytes = 0;
};

// Shrinks and re-encodes every image of png_dir into the width mode's folder.
class ZipPng : public Worker {
    Q_OBJECT
public:
    explicit ZipPng(const CompressSettings &settings);
    ZipPng(const QString &width_model, const QString &picture_type, long long zip_num, const QString &png_dir);
    void run() override;

    const QString width_model;
    const QString picture_type;
    const long long zip_num;
    const QString png_dir;
    const int threads;
    const OutputPlace output;
    const long long most_bytes;

    // After a job that ran to its end: images that needed a lower quality or
    // size to stay within the byte limit, and images whose own bytes were
    // written because a new encoding would have been larger.
    int refitted_images() const { return refitted_images_; }
    int kept_images() const { return kept_images_; }

private:
    int refitted_images_ = 0;
    int kept_images_ = 0;
};

// Name of the output folder of a width mode ("普通" and any other text: normal).
QString zip_output_folder_name(const QString &width_model);

// Scale divisor of the normal mode for a first entry of `bytes` bytes:
// sqrt(bytes / most_bytes) rounded to four decimals, half to even.
double zip_scale_divisor(long long bytes, long long most_bytes = 1048576);

// A byte limit as people write it: "1 MiB", "500 KiB", "1000 bytes".
QString byte_size_text(long long bytes);
