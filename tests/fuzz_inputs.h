#pragma once
// The fuzz driver's inputs: small undamaged fixtures and damaged copies of them.
#include <QString>
#include <QStringList>
#include <cstdint>

struct Seeds {
    QStringList pdfs;          // files
    QStringList png_folders;   // folders of page_N.png, a JPEG among the mixed ones
    QString jpeg_folder;       // page_N.jpg
};

Seeds make_seeds(const QString &dir);

// Copies a file or a folder tree; a kept case's "NAME.dev-zero" becomes a link to /dev/zero.
bool copy_tree(const QString &from, const QString &to);

// Makes the damaged input for seed in folder `run`; gives the bench arguments,
// the input (relative to `run`) last.
QStringList make_case(std::uint64_t seed, const Seeds &seeds, const QString &run);

// Our deflate fed RUNS inputs from SEED in this process (fuzz_deflate.cpp);
// 1 when a stream did not inflate to its input.
int fuzz_deflate(int runs, std::uint64_t seed);
