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

// Stacks the PNG and JPEG pages of png_dir into long images of png_num pages
// each, in output's folder; kind tells the one long image (Long) from the
// columns (Column), each of which removes only its own earlier results.
class GenLongPng : public Worker {
    Q_OBJECT
public:
    GenLongPng(long long png_num, const QString &png_dir, const OutputPlace &output, JobKind kind = JobKind::Column);
    void run() override;

    long long png_num;
    QString png_dir;
    OutputPlace output;
    JobKind kind;
    QString out_dir;  // output's path
    QString long_png_path;
    PdfStitchInput pdf;
    StitchFormat format;  // PNG, each output whole, unless set before the start
    StitchResult result;

protected:
    void interrupt() override;
};

// Lays the PNG and JPEG pages of png_dir out in grids of png_row x png_column cells.
class GenLongPng2 : public Worker {
    Q_OBJECT
public:
    GenLongPng2(long long png_row, long long png_column, long long png_interval,
                const QString &png_dir, const OutputPlace &output);
    void run() override;

    long long png_row;
    long long png_column;
    long long png_interval;
    QString png_dir;
    OutputPlace output;
    QString out_dir;  // output's path
    QString long_png_path;
    PdfStitchInput pdf;
    StitchFormat format;  // PNG, each output whole, unless set before the start
    StitchResult result;

protected:
    void interrupt() override;
};
