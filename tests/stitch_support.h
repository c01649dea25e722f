#pragma once
// What the stitching tests share: running a job and reading what it left.
#include "folder_listing.h"
#include "support.h"
#include "tool.h"

#include <QtTest>
#include <vector>

using Triggers = QList<QPair<int, int>>;

struct JobRun {
    Triggers triggers;
    QString failure;
    QStringList printed;
};

inline JobRun run_job(Worker &job)
{
    JobRun result;
    QObject::connect(&job, &Worker::trigger, [&](int index, int count) { result.triggers << qMakePair(index, count); });
    StdoutCapture out;
    job.run();
    result.printed = out.lines();
    result.failure = job.failure_reason();
    return result;
}

// Grey value of page i as make_pages writes it.
inline int page_value(int i)
{
    return 10 + (i * 20) % 240;
}

inline QStringList sorted_listing(const QString &dir)
{
    QStringList names = list_folder(dir).value_or(QStringList {QStringLiteral("<missing>")});
    names.sort();
    return names;
}

inline QStringList page_names(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("page_%1.png").arg(i);
    names.sort();
    return names;
}

inline Triggers expected_triggers(int count)
{
    Triggers pairs;
    for (int i = 0; i < count; ++i)
        pairs << qMakePair(i, count);
    return pairs;
}

inline void leave_stale_files(const QString &out)
{
    QDir().mkpath(out);
    for (int i = 0; i < 12; ++i)
        make_image(out + QStringLiteral("/page_%1.png").arg(i), 5, 5);
    QFile(out + "/old.txt").open(QIODevice::WriteOnly);
}

// names, and the file of the user's that leave_stale_files puts beside them, which stays.
inline QStringList with_users_file(QStringList names)
{
    names << QStringLiteral("old.txt");
    names.sort();
    return names;
}

inline std::vector<double> grey(double v, int bands)
{
    return std::vector<double>(size_t(bands), v);
}
