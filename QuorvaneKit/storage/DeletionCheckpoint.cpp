#include "storage/DeletionCheckpoint.h"

#include "storage/database/DatabaseError.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcCheckpoint, "app.quorvane.Quorvane.Kit.clip-database")

} // namespace

DeletionCheckpoint::DeletionCheckpoint(std::function<void()> checkpoint, std::chrono::milliseconds firstRetryDelay,
                                       std::chrono::milliseconds maximumRetryDelay)
    : m_checkpoint(std::move(checkpoint)),
      m_firstRetryDelay(firstRetryDelay),
      m_maximumRetryDelay(std::max(firstRetryDelay, maximumRetryDelay)),
      m_retryDelay(firstRetryDelay)
{
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] {
        if (m_owed)
            settle();
    });
}

void DeletionCheckpoint::afterDeletion() noexcept
{
    m_owed = true;
    attempt();
}

bool DeletionCheckpoint::settle() noexcept
{
    if (!m_owed)
        return true;
    return attempt();
}

bool DeletionCheckpoint::attempt() noexcept
{
    try {
        m_checkpoint();
    } catch (const DatabaseError &error) {
        qCWarning(lcCheckpoint) << "checkpoint after deletion did not finish, retrying later:" << error.description();
        scheduleRetry();
        return false;
    } catch (const std::exception &error) {
        qCWarning(lcCheckpoint) << "checkpoint after deletion did not finish, retrying later:" << error.what();
        scheduleRetry();
        return false;
    } catch (...) {
        qCWarning(lcCheckpoint) << "checkpoint after deletion did not finish, retrying later";
        scheduleRetry();
        return false;
    }
    m_owed = false;
    m_retryDelay = m_firstRetryDelay;
    if (QThread::currentThread() == m_retryTimer.thread())
        m_retryTimer.stop();
    else
        QMetaObject::invokeMethod(&m_retryTimer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
    return true;
}

void DeletionCheckpoint::scheduleRetry()
{
    const std::chrono::milliseconds delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, m_maximumRetryDelay);
    const int ms = int(delay.count());
    if (QThread::currentThread() == m_retryTimer.thread())
        m_retryTimer.start(ms);
    else
        QMetaObject::invokeMethod(&m_retryTimer, [timer = &m_retryTimer, ms] { timer->start(ms); }, Qt::QueuedConnection);
}
