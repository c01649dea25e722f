#pragma once
// A request's checks, in the window's order, and its worker. Only reads the
// file system (and makes -o DIR); the output folder is taken when the job starts.
#include "failure.h"
#include "job_request.h"
#include "worker.h"

#include <QString>
#include <memory>

// A job ready to start.
struct Job {
    std::unique_ptr<Worker> worker;
    QString output_dir;  // where its outputs go
    // What the starter tells before the start, and the job still goes on:
    // a grid with more cells than pages. The window asks about it.
    QString note;
};

// The worker for request, or why it may not start. A PDF that needs a
// password that was not given, or a wrong one, fails with is_locked().
Result<Job> prepare(const JobRequest &request);
