#pragma once
// Stitching: the page images of a folder, or the pages of a PDF, stacked into long images, or laid
// out in grids.
#include "output_folder.h"
#include "stitch_parts.h"
#include "worker.h"

#include <QString>
#include <memory>
#include <vector>

class StitchPdf;

// What a stitch made, for whoever started it to tell the user, read once
// the job has ended.
struct StitchResult {
    long long tallest = 0;       // rows of the tallest output, before any cut
    long long cut_for_jpeg = 0;  // outputs cut only because JPEG holds no more rows
};

// The pages of a PDF stitched in place of png_dir's files: its pages of
// these indexes (from 0, ascending), drawn as they are needed.
struct PdfStitchInput {
    std::shared_ptr<StitchPdf> pdf;  // null: the folder's files
    std::vector<int> indexes;
};

// What every stitch takes, fixed when the job is made.
struct StitchSettings {
    QString png_dir;     // the image folder; unused when pdf is set
    OutputPlace output;
    JobKind kind = JobKind::Column;  // Long or Column (a grid is always Grid): whose earlier results go
    PdfStitchInput pdf;
    StitchFormat format;  // PNG, each output whole, unless asked
};

class StitchLayout;

// What the long images, columns and grids share: their input, output and
// format, the one runner and the result; each kind only gives its layout.
class StitchJob : public Worker {
    Q_OBJECT
public:
    const QString png_dir;
    const OutputPlace output;
    const JobKind kind;
    const QString out_dir;  // output's path
    const PdfStitchInput pdf;
    const StitchFormat format;
    const QString long_png_path;  // the outputs' names, "{}" for the number

    // Read once the job has ended.
    const StitchResult &result() const { return result_; }

protected:
    StitchJob(const StitchSettings &settings, JobKind kind);
    // The whole job through run_stitch, laid out by layout.
    void run_layout(const StitchLayout &layout);
    void interrupt() override;

private:
    StitchResult result_;
};

// Stacks the PNG and JPEG pages of png_dir into long images of png_num pages
// each, in output's folder; kind tells the one long image (Long) from the
// columns (Column), each of which removes only its own earlier results.
class GenLongPng : public StitchJob {
    Q_OBJECT
public:
    GenLongPng(long long png_num, const StitchSettings &settings);
    GenLongPng(long long png_num, const QString &png_dir, const OutputPlace &output, JobKind kind = JobKind::Column);
    void run() override;

    const long long png_num;
};

// Lays the PNG and JPEG pages of png_dir out in grids of png_row x png_column
// cells, png_interval pixels apart.
class GenLongPng2 : public StitchJob {
    Q_OBJECT
public:
    GenLongPng2(long long png_row, long long png_column, long long png_interval, const StitchSettings &settings);
    GenLongPng2(long long png_row, long long png_column, long long png_interval, const QString &png_dir,
                const OutputPlace &output);
    void run() override;

    const long long png_row;
    const long long png_column;
    const long long png_interval;
};
