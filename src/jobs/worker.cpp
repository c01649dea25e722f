#include "worker.h"


void Worker::fail(const QString &reason)
{
    failure_reason_ = reason;
    Q_EMIT failed(reason);
}
