#include "storage/database/ObservationState.h"
#include "concurrency/ThreadHandOff.h"

void ObservationState::cancel()
{
    QMetaObject::Connection connection;
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        connection = std::exchange(contextDestroyed, {});
    }
    QObject::disconnect(connection);
}

bool ObservationState::isCancelled()
{
    std::lock_guard lock(mutex);
    return cancelled;
}

void ObservationState::postLocked(std::function<void()> call, const std::shared_ptr<ObservationState> &self)
{
    if (cancelled)
        return;
    // While `mutex` is held the context cannot finish its destructor (its destroyed
    // signal cancels under the same mutex), and events posted to it before then are
    // discarded with it.
    postToThreadOf(context, [self, call = std::move(call)] {
        if (!self->isCancelled())
            call();
    });
}
