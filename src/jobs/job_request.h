#pragma once
// One job as asked for, by the window or the command line: every value as
// the user gave it, nothing opened yet. prepare() turns it into a worker.
#include "own_files.h"
#include "page_list.h"
#include "pdf_context.h"
#include "pdf_page_writer.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

struct JobRequest {
    JobKind kind = JobKind::Convert;
    // The PDF or image folder, as an absolute path; empty: none chosen.
    QString input;
    // -o DIR as typed: the output goes to DIR/<the input's name>/; empty: beside the input.
    QString output_base;

    // A stitch may take a PDF, known by its content, and draw its pages
    // straight into its outputs (the command line); else only a folder.
    bool pdf_pages = false;

    // A conversion, and a stitch of a PDF's pages.
    std::optional<int> dpi;  // none: 144
    PageList pages;          // empty: every page
    QString password;        // as typed, for a locked PDF

    // Conversions and stitches: PNG or JPEG; stitches of long images and columns: rows of a file at most.
    bool jpeg = false;
    int quality = 90;
    long long max_height = 0;

    // A column's count; a grid's rows, columns and gap: as typed, none when left empty.
    std::optional<QString> count;
    std::optional<QString> rows, columns, gap;
    // What the count, rows and columns are called when one is above the
    // entries to stitch; empty: not checked (the window's fields refuse such
    // numbers as they are typed).
    QStringList limited_names;

    // A compression.
    QString width_model = QStringLiteral("普通");
    QString picture_type = QStringLiteral("jpg");
    QString quality_text = QStringLiteral("92");  // as typed
    long long max_size = 0;  // bytes; 0: the mode's own

    // The folder a running conversion still writes into; empty when none runs.
    QString busy_folder;

    // Tuning that tests and benchmarks set.
    int threads = 0;  // 0: one per core
    long long band_bytes = kPageBandBytes;
    size_t page_memory = kPageMemoryBytes;
};
