#pragma once
// Stitching: the page images of a folder stacked into long images, or laid
// out in grids.
#include "output_folder.h"
#include "worker.h"

#include <QString>
#include <vector>

struct StitchPage;  // one page image of a stitching job

// Stacks the PNG pages of png_dir into long images of png_num pages each.
class GenLongPng : public Worker {
    Q_OBJECT
public:
    GenLongPng(long long png_num, const QString &png_dir, const QString &out_dir);
    void run() override;

    long long png_num;
    QString png_dir;
    QString out_dir;
    QString long_png_path;

private:
    // Builds and writes output image x from the k pages from x * png_num on.
    bool paste_png(const OutputFolder &folder, const std::vector<StitchPage> &pages, long long k, long long x);
};

// Lays the PNG pages of png_dir out in grids of png_row x png_column cells.
class GenLongPng2 : public Worker {
    Q_OBJECT
public:
    GenLongPng2(long long png_row, long long png_column, long long png_interval,
                const QString &png_dir, const QString &out_dir);
    void run() override;

    long long png_row;
    long long png_column;
    long long png_interval;
    QString png_dir;
    QString out_dir;
    QString long_png_path;

private:
    // Builds and writes grid image x from the n pages from x * rows * columns
    // on; a partial last grid fills its last row with white tiles.
    bool paste_png(const OutputFolder &folder, const std::vector<StitchPage> &pages, long long n, long long x);
};
