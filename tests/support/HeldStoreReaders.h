#pragma once

// Takes every reader of a database, each inside a read on a thread of its own, until
// destroyed: no other read (an observation's fetch among them) can begin meanwhile, as
// on a machine too busy to run it. Writes go on.

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class HeldStoreReaders
{
public:
    explicit HeldStoreReaders(const ClipDatabase &database)
    {
        const int readers = database.pool().configuration().maximumReaderCount;
        for (int i = 0; i < readers; ++i)
            m_threads.emplace_back([this, &database] {
                database.pool().read([this](Connection &) {
                    std::unique_lock lock(m_mutex);
                    ++m_inside;
                    m_changed.notify_all();
                    m_changed.wait(lock, [this] { return m_released; });
                });
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_inside == readers; });
    }
    HeldStoreReaders(const HeldStoreReaders &) = delete;
    HeldStoreReaders &operator=(const HeldStoreReaders &) = delete;
    ~HeldStoreReaders()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    bool m_released = false;
    std::vector<std::thread> m_threads;
};
