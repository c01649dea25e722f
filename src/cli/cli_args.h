#pragma once
// What the command line asks for.
#include "failure.h"
#include "page_list.h"

#include <QString>
#include <QStringList>

struct CliRequest {
    bool quiet = false;
    bool verbose = false;  // -v: each written file's path on standard output
    bool stats = false;
    bool help = false;
    bool version = false;
    QString command;     // convert, long, column, grid or compress
    QStringList values;  // the command's numbers or modes, before the inputs
    QStringList inputs;  // PDF files or image folders, as typed
    QString width_model; // compress: "普通", "720p" or "1080p"
    QString picture_type;  // compress: "jpg" or "png"
    QString output_base; // -o DIR: each input's output goes to DIR/<its name>; empty: beside it
    QString password;    // --password PW: for locked PDFs
    QString password_file;  // --password-file FILE: the password is its first line ("-": standard input)
    // convert, and long, column and grid of a PDF: --dpi N, --pages LIST;
    // convert, long, column and grid: --format png|jpg, --quality Q; as typed and as taken
    QString dpi_text, pages_text, format_text, quality_text;
    int dpi = 144;
    PageList pages;  // empty: every page
    bool jpeg = false;
    int quality = 90;
    QString max_size_text;   // compress: --max-size SIZE ("500K", "2M", bytes)
    long long max_size = 0;  // in bytes; 0: the mode's own
    // long and column: --max-height N, rows of a file at most (0: none)
    QString max_height_text;
    long long max_height = 0;
    Failure usage;       // what is wrong with the arguments, when something is
};

// Reads the arguments (without the program name). An option may stand
// anywhere before "--"; "-3" is a value, not an option.
CliRequest parse_cli_arguments(const QStringList &arguments);
