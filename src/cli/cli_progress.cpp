/*
 * Shows how far a job has got, on standard error. begin() resets the counters and the clock,
 * step() records each report, and end() closes the job's line. In Terminal mode these and a
 * one-second timer all go through draw(), which rewrites one line from the shared fields; Lines
 * mode prints a separate line for each step. progress_line() does the layout without touching the
 * terminal, so it depends only on its arguments.
 */
#include "cli_progress.h"

#include "cli_text.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// 65000 ms gives "1:05". From an hour on the minutes wrap at 60 and are padded to two digits, so
// 3725000 ms gives "1:02:05".
QString elapsed_text(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutes_seconds = QStringLiteral("%1:%2")
                                        .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60, hours > 0 ? 2 : 1, 10,
                                             QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutes_seconds) : minutes_seconds;
}

bool is_wide(uint code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F)
           || (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF)
           || (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60)
           || (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F)
           || (code >= 0x20000 && code <= 0x3FFFD);
}

// 0 when standard error is not a terminal, which progress_line() takes as no limit.
int terminal_columns()
{
    winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
}

void put(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

int display_width(const QString &text)
{
    int width = 0;
    for (const uint code : text.toUcs4())
        width += is_wide(code) ? 2 : 1;
    return width;
}

// The counts are left out while total is 0, before the first step. With 3 of 8 done after 65 s the
// tail takes 16 cells, so 30 columns leave 13 for the name: "long_document.pdf" becomes
// "…document.pdf". The tail itself is never cut.
QString progress_line(const QString &name, int done, int total, qint64 elapsed_ms, int columns)
{
    QString counts;
    if (total > 0)
        counts = QStringLiteral("  %1/%2  %3%").arg(done).arg(total).arg(qint64(done) * 100 / total);
    const QString tail = counts + QStringLiteral("  ") + elapsed_text(elapsed_ms);
    QString shown = name;
    // One cell stays free: a line that fills the last column wraps on some terminals.
    const int room = columns - 1 - display_width(tail);
    if (columns > 0 && display_width(shown) > room) {
        // Whole code points are dropped, so a surrogate pair is not split. With no room at all the
        // loop stops at an empty name and the ellipsis stands alone.
        QVector<uint> codes = name.toUcs4();
        const QString ellipsis = QStringLiteral("…");
        while (!codes.isEmpty() && display_width(ellipsis + QString::fromUcs4(codes.constData(), codes.size())) > room)
            codes.removeFirst();
        shown = ellipsis + QString::fromUcs4(codes.constData(), codes.size());
    }
    return shown + tail;
}

Progress::Progress(Mode mode) : mode_(mode)
{
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &Progress::draw);
}

void Progress::begin(const QString &name)
{
    name_ = name;
    done_ = 0;
    total_ = 0;
    clock_.start();
    if (mode_ == Terminal) {
        draw();
        tick_.start();
    }
}

void Progress::step(int index, int count)
{
    // Counted in Silent mode too, since steps() reads it.
    done_ = index + 1;
    total_ = count;
    if (mode_ == Lines)
        print_error_line(QStringLiteral("%1: %2/%3").arg(name_).arg(done_).arg(total_));
    else if (mode_ == Terminal)
        draw();
}

void Progress::end()
{
    if (mode_ != Terminal)
        return;
    // Stopped before the newline; a later tick would draw the finished line again below it.
    tick_.stop();
    draw();
    if (drawn_)
        put(QStringLiteral("\n"));
    drawn_ = false;
}

void Progress::draw()
{
    // Back to the start of the line, the new text, the rest of the old one erased.
    put(QLatin1Char('\r') + progress_line(name_, done_, total_, clock_.elapsed(), terminal_columns())
        + QStringLiteral("\x1b[K"));
    drawn_ = true;
}
