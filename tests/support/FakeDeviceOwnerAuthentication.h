/*
 * Replies wait in a queue until the test calls answer(), so a prompt stays open as long as the
 * test needs. evaluate() queues a prompt even when available is false.
 */
#pragma once

#include "platform/DeviceOwnerAuthentication.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

// An authentication the test answers: evaluate() records the prompt, answer() replies
// to the oldest one still open.
class FakeDeviceOwnerAuthentication final : public DeviceOwnerAuthentication
{
public:
    bool available = true;
    int availabilityChecks = 0;
    QStringList reasons;
    int raises = 0;

    bool canEvaluate() override
    {
        ++availabilityChecks;
        return available;
    }

    void evaluate(const QString &reason, std::function<void(Result)> reply) override
    {
        reasons.append(reason);
        m_open.append(std::move(reply));
    }

    void raisePrompt() override { ++raises; }

    int openPrompts() const { return int(m_open.size()); }

    void answer(Result result)
    {
        // Needs an open prompt. The reply leaves the queue before it runs, so it may call
        // evaluate() again.
        auto reply = m_open.takeFirst();
        reply(result);
    }

private:
    QList<std::function<void(Result)>> m_open;
};
