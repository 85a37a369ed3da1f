#pragma once

// Runs the clipboard-owner helper as a second process, the way another application
// owns the clipboard, and waits until the change has been counted.

#include "linux/SystemPasteboardAccess.h"
#include "linux/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>

class ClipboardOwnerProcess
{
public:
    ClipboardOwnerProcess(const QString &program, PasteboardAccess &access) : m_program(program), m_access(access) { }
    ~ClipboardOwnerProcess() { stop(); }

    QProcess *process() const { return m_owner.get(); }

    // Starts the helper in `mode`; true once it owns the clipboard and the change counted.
    bool start(const QString &mode)
    {
        stop();
        const qint64 before = m_access.changeCount();
        m_owner = std::make_unique<QProcess>();
        m_owner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_owner->start(m_program, {mode});
        // Generous waits: a helper starting on a busy machine, or under a sanitizer, is slow.
        if (!m_owner->waitForStarted(60000))
            return false;
        m_output.clear();
        while (!m_output.contains("ready\n")) {
            if (!m_owner->waitForReadyRead(60000))
                return false;
            m_output += m_owner->readAllStandardOutput();
        }
        if (!QTest::qWaitFor([&] { return m_access.changeCount() > before; }, 60000))
            return false;
        m_countWhileOwned = m_access.changeCount();
        return true;
    }

    // Until the helper has said `line`, with the event loop running meanwhile.
    bool waitForOutput(const QByteArray &line)
    {
        return m_owner && QTest::qWaitFor([&] {
            m_output += m_owner->readAllStandardOutput();
            return m_output.contains(line + '\n');
        }, 60000);
    }

    // Ends the helper; the change its exit makes is counted before this returns, so that
    // it cannot be taken for the next owner's change. False when that change never came.
    bool stop()
    {
        if (!m_owner)
            return true;
        using namespace std::chrono_literals;
        X11SelectionReader probe(1000ms, 1000ms, 1024);
        const bool owned = probe.owner() != 0 && !QGuiApplication::clipboard()->ownsClipboard();
        const qint64 count = m_access.changeCount();
        if (m_owner->state() != QProcess::NotRunning) {
            m_owner->kill();
            m_owner->waitForFinished(10000);
        }
        m_owner.reset();
        // A helper that already went on its own may still have its going counted late;
        // whichever change ended its ownership comes after the count it started with.
        const std::optional<qint64> after = owned ? std::optional(count) : m_countWhileOwned;
        m_countWhileOwned.reset();
        return !after || QTest::qWaitFor([&] { return m_access.changeCount() > *after; }, 60000);
    }

private:
    QString m_program;
    PasteboardAccess &m_access;
    std::unique_ptr<QProcess> m_owner;
    QByteArray m_output; // what the helper said since it started
    std::optional<qint64> m_countWhileOwned; // the count once the helper's change was counted
};
