/*
 * Runs a thread that waits on a condition variable until the destructor sets m_done or the limit
 * passes; in the latter case it ends the process.
 */
#include "app/QuitWatchdog.h"

#include "app/AppLogging.h"
#include <cstdio>

#include <unistd.h>

QuitWatchdog::QuitWatchdog(std::chrono::milliseconds limit, const std::atomic<int> &exitCode)
    : m_thread([this, limit, &exitCode] {
          std::unique_lock lock(m_mutex);
          if (m_disarmed.wait_for(lock, limit, [this] { return m_done; }))
              return;
          // The mutex stays held from here to the exit, so neither the destructor nor setLastWords
          // can get past it.
          if (m_lastWords)
              m_lastWords();
          qCCritical(quorvaneAppLog, "the quit ran past its bound; ending now. What was still being written "
                                     "never committed and is not in the history.");
          // Needed because _exit flushes no stdio buffers.
          std::fflush(stderr);
          ::_exit(exitCode.load());
      })
{
}

QuitWatchdog::~QuitWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_disarmed.notify_all();
    m_thread.join();
}

void QuitWatchdog::setLastWords(std::function<void()> lastWords)
{
    const std::lock_guard lock(m_mutex);
    m_lastWords = std::move(lastWords);
}
