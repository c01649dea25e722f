#pragma once
// A job prepared off the window's thread: opening a PDF (which MuPDF may
// first have to repair) takes seconds, and the window must keep repainting.
#include "prepare_job.h"

#include <QMetaType>
#include <QObject>
#include <memory>

class QThread;

Q_DECLARE_METATYPE(std::shared_ptr<Result<Job>>)

// Prepares one request at a time on a thread of its own and hands the result
// back on the preparer's thread. Used from that thread only. The wait cursor
// shows while a preparation runs.
class JobPreparer : public QObject {
    Q_OBJECT
public:
    explicit JobPreparer(QObject *parent = nullptr);
    // Waits for a running preparation (opening a PDF cannot be broken off)
    // and drops its result without a signal.
    ~JobPreparer() override;

    // Starts preparing request; false, with nothing done, while one still runs.
    bool start(const JobRequest &request);
    bool busy() const { return thread_ != nullptr; }

Q_SIGNALS:
    // The result of the last start, once busy() is false again, so that a
    // slot may start the next one (a password asked again). Its worker
    // belongs to the preparer's thread.
    void prepared(std::shared_ptr<Result<Job>> result);

private:
    void finish();

    std::unique_ptr<QThread> thread_;
    // Filled by the preparing thread, read once it has ended.
    std::shared_ptr<Result<Job>> result_;
};
