#include "job_runner.h"

#include "job_preparer.h"
#include "look.h"
#include "password_prompt.h"
#include "diagnostics.h"
#include "worker.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <algorithm>
#include <utility>

JobRunner::JobRunner(QWidget *window, const Look &look)
    : QObject(window), window_(window), look_(look), preparer_(new JobPreparer(this))
{
    qRegisterMetaType<JobKind>();
    connect(preparer_, &JobPreparer::prepared, this, &JobRunner::prepared);
}

JobRunner::~JobRunner()
{
    stop_all();
}

bool JobRunner::refuse_if_running(JobKind kind)
{
    if (!running(kind))
        return false;
    warning_box(window_, kWarningTitle, QStringLiteral("上一个同类任务还在运行，请等它完成后再开始"));
    return true;
}

bool JobRunner::preparing() const
{
    return preparer_->busy() || !waiting_.empty();
}

bool JobRunner::running(JobKind kind) const
{
    const auto job = jobs_.find(kind);
    // Until its last reports are in, a job still counts as running.
    return job != jobs_.end() && job->second.worker && (job->second.worker->isRunning() || !job->second.settled);
}

bool JobRunner::any_running() const
{
    return std::any_of(jobs_.begin(), jobs_.end(), [this](const auto &job) { return running(job.first); });
}

const Worker *JobRunner::worker(JobKind kind) const
{
    const auto job = jobs_.find(kind);
    return job == jobs_.end() ? nullptr : job->second.worker.get();
}

QString JobRunner::busy_folder() const
{
    return running(JobKind::Convert) ? jobs_.at(JobKind::Convert).folder : QString();
}

JobRequest JobRunner::folder_request(JobKind kind, const std::optional<QString> &folder) const
{
    JobRequest request;
    request.kind = kind;
    request.input = folder.value_or(QString());
    request.busy_folder = busy_folder();
    return request;
}

void JobRunner::stop_all()
{
    for (auto &job : jobs_)
        if (job.second.worker)
            job.second.worker->stop();
    for (auto &job : jobs_)
        if (job.second.worker)
            job.second.worker->wait();
}

void JobRunner::run(const JobRequest &request, JobPlan plan)
{
    if (preparer_->busy()) {
        // Another start waits its turn; a second press of the same one is the same job.
        const bool same = pending_request_.kind == request.kind
                          || std::any_of(waiting_.begin(), waiting_.end(),
                                         [&](const auto &job) { return job.first.kind == request.kind; });
        if (!same)
            waiting_.emplace_back(request, std::move(plan));
        return;
    }
    Q_EMIT asked(request.kind);
    pending_request_ = request;
    pending_plan_ = std::move(plan);
    asked_before_ = false;
    preparer_->start(pending_request_);
}

void JobRunner::prepared(const std::shared_ptr<Result<Job>> &result)
{
    take(*result);
    if (!preparer_->busy() && !waiting_.empty()) {
        auto [request, plan] = std::move(waiting_.front());
        waiting_.pop_front();
        run(request, std::move(plan));
    }
}

void JobRunner::take(Result<Job> &result)
{
    // Started by another way in since it was pressed: the one running goes on.
    if (refuse_if_running(pending_request_.kind))
        return;
    if (result.failure.is_locked() && pending_plan_.asks_password) {
        const std::optional<QString> password =
            ask_password(window_, look_, pending_request_.input, std::exchange(asked_before_, true));
        if (!password)
            return;
        pending_request_.password = *password;
        preparer_->start(pending_request_);
        return;
    }
    if (result.failure) {
        warning_box(window_, pending_plan_.refusal_title, result.failure.reason());
        return;
    }
    if (pending_plan_.accept && !pending_plan_.accept(result.value))
        return;
    start(std::move(result.value), std::move(pending_plan_));
}

void JobRunner::start(Job job, JobPlan plan)
{
    const JobKind kind = pending_request_.kind;
    Running &slot = jobs_[kind];
    slot = Running();  // the previous job of this kind has ended and settled
    slot.kind = kind;
    slot.context = std::make_unique<QObject>();
    slot.worker = std::move(job.worker);
    slot.folder = job.output_dir;
    slot.plan = std::move(plan);
    Worker *worker = slot.worker.get();
    QObject *context = slot.context.get();
    Running *running = &slot;
    if (!slot.plan.progress_text.isEmpty()) {
        slot.dialog = last_dialog_ = new_progress_dialog(window_, look_, slot.plan.progress_text);
        slot.dialog->show();
        QProgressDialog *dialog = slot.dialog.get();
        // A job that stops early, or has no step, never reaches 100.
        connect(worker, &QThread::finished, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
        // Cancel, Escape and closing the dialog all emit canceled(): the job
        // ends, breaking off the file it is writing where it can.
        connect(dialog, &QProgressDialog::canceled, worker, &Worker::stop);
        // Remembered apart: the dialog forgets it when it is reset at the end.
        connect(dialog, &QProgressDialog::canceled, context, [running] { running->stopped = true; });
        connect(worker, &Worker::trigger, context, [this, dialog](int index, int count) { report(dialog, index, count); },
                Qt::QueuedConnection);
    } else {
        // Nothing shows progress: as in a run in the foreground, the window
        // takes no input meanwhile (it still repaints) and the wait cursor says why.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window_->setEnabled(false);
        slot.waiting = true;
    }
    connect(worker, &Worker::file_written, context, [running] { ++running->files; }, Qt::QueuedConnection);
    connect(worker, &Worker::failed, context, [this, running](const QString &reason) { failed(running, reason); },
            Qt::QueuedConnection);
    connect(worker, &QThread::finished, context, [this, running] { ended(running); }, Qt::QueuedConnection);
    worker->start();
}

void JobRunner::report(QProgressDialog *dialog, int index, int count)
{
    diagnostic(QStringLiteral("%1 %2").arg(index).arg(count));
    // A cancelled dialog stays hidden: a new value would show it again.
    if (dialog && !dialog->wasCanceled() && count > 0)
        dialog->setValue(int((static_cast<long long>(index) + 1) * 100 / count));
}

void JobRunner::end_wait(Running *job)
{
    if (!std::exchange(job->waiting, false))
        return;
    window_->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void JobRunner::failed(Running *job, const QString &reason)
{
    end_wait(job);  // gone before any box
    if (QProgressDialog *dialog = job->dialog.get()) {
        if (job->stopped)
            return;  // the user stopped it and expects no report
        dialog->reset();
    }
    warning_box(window_, kErrorTitle, reason);
}

void JobRunner::ended(Running *job)
{
    end_wait(job);
    const Worker &worker = *job->worker;
    // A job the user stopped has not done what was asked.
    if (!worker.has_failed() && !job->stopped && job->files > 0) {
        if (job->plan.succeeded)
            job->plan.succeeded(worker);
        Q_EMIT done(job->kind, job->files, job->folder);
    }
    job->settled = true;
}
