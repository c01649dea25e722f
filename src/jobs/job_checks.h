#pragma once
// The checks that run when a job is started, before any file is touched, in
// the order the window runs them. They only read the file system: a refusal
// comes back as a Failure (alone or in a Result), whose reason the window
// shows in a box and the command line prints.
#include "failure.h"

#include <QString>
#include <QStringList>
#include <optional>

// The image folder of a stitching or compression job, in this order: a folder
// is given; it is not the folder a running conversion still writes into
// (busy_folder, empty when none runs); it can be listed; it holds a png or jpg
// name; it is not itself the job's output folder output_name. Gives every
// entry of the folder when the start may go on. output_dir: where the
// output really goes, when not output_name beside the folder.
Result<QStringList> check_image_folder(const std::optional<QString> &folder, const QString &output_name,
                                       const QString &busy_folder = QString(), const QString &output_dir = QString());

// The file of a conversion: its extension, in any case, is ".pdf".
Failure check_pdf_name(const QString &path);
// Whether the file at path begins as every PDF does ("%PDF-"), whatever its name.
bool starts_as_pdf(const QString &path);

// The number of pages per long image of a single-column job; entries is the
// image folder's entry count, named when no number is given.
Result<long long> check_column_count(const std::optional<QString> &count, long long entries);

// Whether a count that may not exceed the entries (a column's images per
// long image, a grid's rows or columns) is above them; a number too large
// for the machine is.
bool above_entries(const QString &count, long long entries);

// Rows, columns and gap of a grid job. leaves_blanks: rows x columns is above
// the entry count, which the window asks about before it goes on.
struct GridNumbers {
    long long rows = 0;
    long long columns = 0;
    long long gap = 0;
    bool leaves_blanks = false;
};
Result<GridNumbers> check_grid_numbers(const std::optional<QString> &rows, const std::optional<QString> &columns,
                                       const std::optional<QString> &gap, long long entries);

// The quality handed to the compressor: the whole number, or the largest or
// smallest one for a number beyond the machine's integers (the encoder clamps it).
long long zip_quality(const QString &text);
