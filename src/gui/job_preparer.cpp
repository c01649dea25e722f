#include "job_preparer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

JobPreparer::JobPreparer(QObject *parent) : QObject(parent)
{
    // For a queued connection to prepared().
    qRegisterMetaType<std::shared_ptr<Result<Job>>>();
}

JobPreparer::~JobPreparer()
{
    if (!thread_)
        return;
    thread_->wait();
    thread_.reset();
    result_.reset();
    QGuiApplication::restoreOverrideCursor();
}

bool JobPreparer::start(const JobRequest &request)
{
    if (busy())
        return false;
    auto result = std::make_shared<Result<Job>>(Failure());
    result_ = result;
    QThread *home = thread();
    thread_.reset(QThread::create([request, result, home] {
        *result = prepare(request);
        // Made on this thread, which ends now: a dead thread's objects never
        // get their queued calls (a stop from a progress dialog).
        if (result->value.worker)
            result->value.worker->moveToThread(home);
    }));
    connect(thread_.get(), &QThread::finished, this, &JobPreparer::finish, Qt::QueuedConnection);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    thread_->start();
    return true;
}

void JobPreparer::finish()
{
    if (!thread_)
        return;
    // finished() is sent just before the thread's last steps.
    thread_->wait();
    thread_.reset();
    std::shared_ptr<Result<Job>> result = std::move(result_);
    QGuiApplication::restoreOverrideCursor();
    Q_EMIT prepared(std::move(result));
}
