#pragma once
// The window's jobs: each prepared off the window's thread, then run on a
// worker of its own with its progress dialog; one job of each kind at a time.
#include "boxes.h"
#include "job_request.h"
#include "prepare_job.h"

#include <QMetaType>
#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>

// The kind travels in the runner's signals, queued too.
Q_DECLARE_METATYPE(JobKind)

class JobPreparer;
class QProgressDialog;
class QWidget;
class Worker;
struct Look;

// How the window runs one job, beyond its request.
struct JobPlan {
    QString refusal_title = kWarningTitle;  // the box that shows why a job cannot start
    QString progress_text;                  // empty: no progress dialog, the wait cursor instead
    // A locked PDF asks for its password until it opens or the user gives up,
    // which ends quietly; the password is held for this job only.
    bool asks_password = false;
    // Once prepared, on the window's thread: false drops the job (a question
    // answered No). Where the job's values are remembered.
    std::function<bool(const Job &)> accept;
    // After the job ended well: what it says besides the completion line.
    std::function<void(const Worker &)> succeeded;
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    JobRunner(QWidget *window, const Look &look);
    ~JobRunner() override;

    // Says so and gives true while a job of kind still runs.
    bool refuse_if_running(JobKind kind);
    // A stitch or compression of folder, refused while a conversion still writes into it.
    JobRequest folder_request(JobKind kind, const std::optional<QString> &folder) const;
    // Prepares request off the window's thread, then starts it as plan says.
    // While another is being prepared it waits its turn.
    void run(const JobRequest &request, JobPlan plan);

    // A job being prepared, or waiting to be.
    bool preparing() const;
    bool running(JobKind kind) const;
    bool any_running() const;
    // The latest worker of kind, running or ended; nothing before the first.
    const Worker *worker(JobKind kind) const;
    // The progress dialog opened last.
    QProgressDialog *progress_dialog() const { return last_dialog_.get(); }
    // The folder a running conversion still writes into; empty when none runs.
    QString busy_folder() const;
    // Stops every running job after its current file and waits for it.
    void stop_all();

Q_SIGNALS:
    // A job was asked for: it is being prepared.
    void asked(JobKind kind);
    // A job ended well, having written files into folder.
    void done(JobKind kind, int files, const QString &folder);

private:
    struct Running {
        JobKind kind = JobKind::Convert;
        // Receives the worker's queued signals: gone with its job, so a report
        // still queued never reaches the next job of the kind.
        std::unique_ptr<QObject> context;
        std::unique_ptr<Worker> worker;
        std::shared_ptr<QProgressDialog> dialog;  // none for a job without progress
        JobPlan plan;
        QString folder;
        int files = 0;
        bool waiting = false;  // the wait cursor is on for it
        bool stopped = false;  // the user cancelled it
        bool settled = false;  // its last report handled: the kind may run again
    };

    void prepared(const std::shared_ptr<Result<Job>> &result);
    // What a preparation gave: a password asked, a refusal shown, or the job started.
    void take(Result<Job> &result);
    void start(Job job, JobPlan plan);
    // One report of a job: its diagnostic line, and its dialog moved on.
    void report(QProgressDialog *dialog, int index, int count);
    void failed(Running *job, const QString &reason);
    void ended(Running *job);
    void end_wait(Running *job);

    QWidget *window_;
    const Look &look_;
    JobPreparer *preparer_;
    JobRequest pending_request_;
    JobPlan pending_plan_;
    // Starts pressed while another was prepared, in the order pressed.
    std::deque<std::pair<JobRequest, JobPlan>> waiting_;
    bool asked_before_ = false;
    std::map<JobKind, Running> jobs_;
    std::shared_ptr<QProgressDialog> last_dialog_;
};
