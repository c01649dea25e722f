/*
 * Stores a job's failure before emitting it, so receivers find has_failed() already true.
 */
#include "worker.h"

void Worker::fail(const Failure &failure)
{
    failure_ = failure;
    Q_EMIT failed(failure.reason());
}
