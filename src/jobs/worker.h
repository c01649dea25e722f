#pragma once
// What every job shares: a thread with progress reports and one failure path.
#include "failure.h"

#include <QString>
#include <QThread>

// What every worker shares: progress after each step, and one way to say
// that the job failed. Both are emitted on the worker's thread.
class Worker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    // The whole job. Public so that a job can also run in the foreground.
    void run() override = 0;
    // Set once the job has failed; read it after run() has returned.
    QString failure_reason() const { return failure_.reason(); }
    bool has_failed() const { return bool(failure_); }
    // Asks the job to end: between two files, and inside the file being made
    // where the job can break it off. From any thread.
    void stop()
    {
        requestInterruption();
        interrupt();
    }

Q_SIGNALS:
    void trigger(int index, int count);
    // A file the job made is whole in its place; before its trigger.
    void file_written(const QString &path);
    void failed(const QString &reason);

protected:
    void fail(const Failure &failure);
    // Breaks off the work in progress, on the thread that asked for the stop.
    virtual void interrupt() {}
    // The caller asked the program to end: stop between two files.
    bool stop_requested() const { return isInterruptionRequested(); }

private:
    Failure failure_;
};
