#pragma once
// A stitch's output written as files: whole, or cut into parts of at most
// so many rows, each cut after a plain row where the part's last quarter
// has one, so that no line of text is cut. PNG or JPEG.
#include "failure.h"
#include "output_folder.h"
#include "png_reader.h"
#include "stitch_canvas.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PageSource;

// The fewest rows --max-height allows: a part's last quarter (250 rows)
// then holds the gap between two lines of text at up to about 300 dpi, and
// a page of 144 dpi (A4: 1,684 rows) is searched for a cut at most twice.
constexpr long long kLeastPartRows = 1000;

// How a stitch writes its outputs.
struct StitchFormat {
    bool jpeg = false;
    int quality = 90;         // JPEG's, 1..100
    long long max_height = 0; // rows of a file at most; 0: as many as the output has

    // The most rows of one file: max_height, and no more than JPEG holds.
    long long most_rows() const;
    const char *extension() const { return jpeg ? "jpg" : "png"; }
};

// One output of a stitch, as run_stitch lays it out.
struct StitchOutput {
    int width = 0;
    long long height = 0;
    PixelMode mode;
    std::pair<double, double> resolution;  // pixels per millimetre
    // A fresh list of the placed pages each call: a part's cut is searched in
    // rows composed apart from the output itself.
    std::function<std::vector<Placed>()> cells;
    std::shared_ptr<PngFailures> failures;
    std::shared_ptr<PageSource> pdf;  // a PDF's pages: those of a cut's rows are drawn aside
};

// What write_parts reports after each file: its name, and the rows of the
// output still to come.
using FileWritten = std::function<void(const QString &name, long long rows_left)>;

// Writes output as the files name(0), name(1), … of folder, each of at most
// format.most_rows() rows, which joined give the whole output; a single
// file when it fits. The output is composed once and read top to bottom.
// On failure, *failed_name is the file that was not made.
Failure write_parts(const OutputFolder &folder, const StitchOutput &output, const StitchFormat &format,
                    const std::function<QString(long long)> &name, const std::function<bool()> &stop,
                    const FileWritten &written, QString *failed_name);
