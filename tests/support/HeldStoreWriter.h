#pragma once

// Holds the store's writer connection on a thread of its own, inside a write
// transaction, until release() or its end: every write behind it waits meanwhile.

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"

#include <QSemaphore>

#include <thread>

class HeldStoreWriter
{
public:
    explicit HeldStoreWriter(const ClipDatabase &database)
        : m_thread([this, &database] {
            database.pool().write([this](Connection &) {
                m_holding.release();
                m_release.acquire();
            });
        })
    {
    }
    ~HeldStoreWriter() { release(); }
    HeldStoreWriter(const HeldStoreWriter &) = delete;
    HeldStoreWriter &operator=(const HeldStoreWriter &) = delete;

    // True once the writer is held (within a generous deadline).
    bool isHeld() { return m_held || (m_held = m_holding.tryAcquire(1, 60000)); }

    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.release();
        m_thread.join();
    }

private:
    QSemaphore m_holding;
    QSemaphore m_release;
    bool m_held = false;
    std::thread m_thread;
};
