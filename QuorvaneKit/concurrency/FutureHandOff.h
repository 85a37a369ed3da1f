#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Hands a future, once finished, to `done` on `context`'s thread from its event loop;
// nothing reaches `done` once `context` is gone. For a future that another thread
// finishes (a pool's work): Qt 6.4 may run a continuation attached while such a future
// is finishing twice, and the second run crashes on a promise already handed on. A
// watcher is told of the finish under the future's own lock, once.
template <typename T, typename Done>
void whenFinished(const QFuture<T> &future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future());
                     });
    watcher->setFuture(future);
}
