#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

// Work handed to another thread through Qt: a thread pool, or a call queued to an
// object's thread. Qt hands it over under its own locks, which ThreadSanitizer cannot
// see in a Qt not built with it; in such a build each hand-over is announced to it
// (everything before the hand-over happens before the work), and elsewhere these are
// the plain Qt calls.

// Runs `job` on one of `pool`'s threads, as QThreadPool::start does.
template <typename F>
void startInPool(QThreadPool &pool, F &&job)
{
#if defined(__SANITIZE_THREAD__)
    // One token for each kind of job: the job reads nothing of its own before it has
    // acquired, since that read would itself look unsynchronized.
    // The job is wrapped before the release, as its wrapping is written here and read there.
    static char token;
    std::function<void()> announced = [&pool, job = std::forward<F>(job)]() mutable {
        __tsan_acquire(&token);
        job();
        __tsan_release(&pool);
    };
    __tsan_release(&token);
    pool.start(std::move(announced));
#else
    pool.start(std::forward<F>(job));
#endif
}

// Waits until every job started in `pool` has finished, as QThreadPool::waitForDone
// does; what they did happens before what follows.
inline void waitForPool(QThreadPool &pool)
{
    pool.waitForDone();
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&pool);
#endif
}

#if defined(__SANITIZE_THREAD__)
// A queued call that announces each move of itself, the last one into the event Qt
// queues: what it holds is written there after any announcement made before the call
// to Qt, and that write alone would look unsynchronized with its reading.
template <typename F>
struct AnnouncedCall
{
    explicit AnnouncedCall(F &&f) : call(std::move(f)) { __tsan_release(&token); }
    AnnouncedCall(AnnouncedCall &&other) : call(std::move(other.call)) { __tsan_release(&token); }
    void operator()()
    {
        __tsan_acquire(&token);
        call();
    }

    F call;
    static inline char token;
};
#endif

// Queues `call` to run on `context`'s thread, as QMetaObject::invokeMethod with
// Qt::QueuedConnection does.
template <typename F>
void postToThreadOf(QObject *context, F &&call)
{
#if defined(__SANITIZE_THREAD__)
    using Call = std::decay_t<F>;
    QMetaObject::invokeMethod(context, AnnouncedCall<Call>(Call(std::forward<F>(call))), Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
#endif
}
