#pragma once
// What the command line asks for.
#include "failure.h"
#include "job_request.h"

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
    QString password_file;  // --password-file FILE: the password is its first line ("-": standard input)
    // The options that take a value, as typed; what they mean goes into job.
    QString output_text, password_text, dpi_text, pages_text, format_text, quality_text, max_size_text,
        max_height_text;
    // What every input's job takes, its input left empty.
    JobRequest job;
    Failure usage;       // what is wrong with the arguments, when something is
};

// Reads the arguments (without the program name). An option may stand
// anywhere before "--"; "-3" is a value, not an option.
CliRequest parse_cli_arguments(const QStringList &arguments);
