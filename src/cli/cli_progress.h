#pragma once
// Progress of the command line's jobs on standard error.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class Progress : public QObject {
    Q_OBJECT
public:
    enum Mode {
        Silent,    // --quiet
        Lines,     // standard error is not a terminal: one line per finished file
        Terminal,  // one line per job, redrawn in place
    };
    explicit Progress(Mode mode);

    // A job on `name` (the input as it was typed) starts.
    void begin(const QString &name);
    // The job ended: the terminal line is finished, so other lines can follow.
    void end();
    // Files reported since begin().
    int steps() const { return done_; }

public Q_SLOTS:
    // A worker's report: file index (from 0) of count was written.
    void step(int index, int count);

private:
    void draw();

    Mode mode_;
    QString name_;
    int done_ = 0;
    int total_ = 0;
    bool drawn_ = false;
    QElapsedTimer clock_;
    QTimer tick_;  // keeps the elapsed time going while a large file is written
};

// The terminal line of a job: name, done/total, percentage, elapsed time
// ("m:ss", or "h:mm:ss" from an hour on). The name is shortened at its front
// when the line would be wider than `columns` cells (0: no limit).
QString progress_line(const QString &name, int done, int total, qint64 elapsed_ms, int columns);

// Cells a text takes on a terminal: East Asian wide characters take two.
int display_width(const QString &text);
