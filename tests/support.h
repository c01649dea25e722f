#pragma once
// Shared test helpers below the window: a temporary working directory,
// fixtures made with MuPDF's writer and libvips, files, child programs and
// strict readers. The window's helpers are in support_gui.h.
#include "failure.h"
#include "tool.h"

#include <QList>
#include <QProcessEnvironment>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

// A step that must succeed; its reason is shown when it did not.
#define VERIFY_DONE(step)                                  \
    do {                                                   \
        const Failure failure_ = (step);                   \
        QVERIFY2(!failure_, qPrintable(failure_.reason())); \
    } while (false)

// Makes a fresh temporary directory the working directory for its lifetime.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A PDF written with MuPDF's PDF writer: one page per size (points), each with
// a line of text and a filled rectangle. A non-empty password encrypts it.
void make_pdf(const QString &path, const std::vector<std::pair<int, int>> &page_sizes,
              const QString &password = QString());
// The same, locked with exactly the bytes of password: AES-256 (revision 6)
// or else AES-128 (revision 4).
void make_locked_pdf(const QString &path, const std::vector<std::pair<int, int>> &page_sizes,
                     const QByteArray &password, bool aes256);

// An image of width x height with `bands` bands (1 grey, 2 grey+alpha, 3 RGB,
// 4 RGBA), every band set to value; the file's extension picks the format.
void make_image(const QString &path, int width, int height, int bands = 3, int value = 128);

// Pages numbered from 0: page_0.png ... page_{count-1}.png, each a different grey.
void make_pages(const QString &folder, int count, int width = 60, int height = 80, int bands = 3);

struct PixelSample {
    int width = 0;
    int height = 0;
    int bands = 0;
};
PixelSample image_info(const QString &path);
// Values of the bands at (x, y).
std::vector<double> pixel_at(const QString &path, int x, int y);

#include <QStringList>

// Like make_image, but 16 bits a band (value from 0 to 65535).
void make_image16(const QString &path, int width, int height, int bands, int value);

// Whether the image at path has 16 bits a band.
bool is_16_bit(const QString &path);

// Catches what the program writes to standard output while it lives, the
// diagnostic lines sent there as the window sends them; bytes() and lines()
// end the capture and give what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    QByteArray bytes();
    QStringList lines();

private:
    QTemporaryDir dir_;
    QString file_;
    int saved_ = -1;
};
// Grows a PNG to exactly `bytes` bytes with a private ancillary chunk before
// IEND, which every reader skips. The file must be at least 12 bytes short.
void pad_png(const QString &path, long long bytes);

// A 32-bit number appended big-endian, as PNG keeps numbers.
void append_u32(QByteArray &bytes, quint32 value);
// A whole PNG chunk: length, type, data, checksum.
QByteArray png_chunk(const char *type, const QByteArray &data);


// A PDF of empty pages without a cross-reference table or startxref: MuPDF
// repairs it by reading every object of the file before it counts the pages
// (seconds for 100,000 pages).
void make_pdf_without_xref(const QString &path, int pages);

// A PDF written with MuPDF whose page tree counts one page more than it
// holds, so the last page cannot be loaded.
void make_pdf_with_missing_page(const QString &path, const std::vector<std::pair<int, int>> &page_sizes);

// Lets a background job end (a minute at most) and its queued reports arrive.
bool job_ended(const Worker *worker);
template <class W>
bool job_ended(const std::unique_ptr<W> &worker)
{
    return job_ended(static_cast<const Worker *>(worker.get()));
}

QByteArray read_bytes(const QString &path);  // empty when the file cannot be read
void write_bytes(const QString &path, const QByteArray &bytes);  // throws when it cannot write
QStringList entries(const QString &folder);  // every name in the folder, sorted

// Damaged PDFs

// A PDF written with MuPDF whose page tree states `count` pages, whatever it holds.
void make_pdf_with_page_count(const QString &path, const std::vector<std::pair<int, int>> &page_sizes, long long count);

// A one-page PDF of a few hundred bytes: a square page of `points` points
// covered by one image that declares width x height samples of `colours`
// (1 grey, 3 RGB) but holds a few of them, which MuPDF pads with black.
// Drawn at full size it costs MuPDF the whole image, in time and memory.
void make_pdf_with_image(const QString &path, int points, int width, int height, int colours);
// The same with a JPEG (DCTDecode) of width x height as its image.
void make_pdf_with_jpeg(const QString &path, int points, const QByteArray &jpeg, int width, int height);

// Hostile image folders

// A named pipe at path (open() on it would wait for a writer forever).
void make_fifo(const QString &path);

// An SVG file, not a PNG, that declares width x height pixels.
void write_svg_declaring(const QString &path, int width, int height);

// Renames the file at from to the exact bytes `name` in the same folder (a
// name that need not be valid text, or one that libvips would read options
// from, such as "a[1].png"); gives the new native path.
QByteArray rename_to_bytes(const QString &from, const QByteArray &name);

// Child programs

// How a program run ended: its exit code (-1 when it crashed or did not end)
// and what it wrote (err also holds why it could not be started or ended).
struct ProgramRun {
    int exit = -1;
    QString out;
    QString err;
};

// Runs program to its end (five minutes at most) in folder (the current one
// when empty) with env (this process's when empty).
ProgramRun run_program(const QString &program, const QStringList &arguments, const QString &folder = QString(),
                       const QProcessEnvironment &env = QProcessEnvironment());

// Strict readers

// What is wrong with the PNG files at paths, one line per file that fails:
// pngcheck (every chunk, checksum and the zlib stream); a full decode by
// libspng with every checksum checked and every chunk read up to the end,
// and one by libvips failing on any warning, which must give the same
// pixels; and a full decode by Pillow. Empty when every file passes them all.
QString png_problems(const QStringList &paths);
// Every PNG file in folder, by name.
QStringList png_files(const QString &folder);
// png_problems over every PNG a job wrote into its output folder; a folder
// without one fails.
QString output_png_problems(const QString &folder);

// Compression jobs

// What a compression in the foreground reported, why it failed, and the
// lines it printed.
struct ZipRun {
    QList<QPair<int, int>> reports;
    QString failure;
    QStringList out;
};
ZipRun run_zip(const QString &dir, const QString &mode, const QString &type, long long quality, int threads = 0);

// The reports of a job of n files that ran to its end: (0, n) ... (n - 1, n).
QList<QPair<int, int>> reports_for(int n);
