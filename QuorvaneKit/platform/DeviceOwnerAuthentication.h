#pragma once

#include <QString>

#include <functional>

// Asks the person at the computer to prove they own the account: Touch ID or the
// account password on macOS, the account password checked by PAM on Linux.
class DeviceOwnerAuthentication
{
public:
    enum class Result {
        succeeded,
        // The user, the system or the program called it off: no error to show.
        cancelled,
        failed,
    };

    virtual ~DeviceOwnerAuthentication() = default;

    // Whether an evaluation can run at all (asked afresh each time).
    virtual bool canEvaluate() = 0;

    // Shows the prompt with the reason line and answers once, later, on the calling
    // (main) thread; never before evaluate returns.
    virtual void evaluate(const QString &reason, std::function<void(Result)> reply) = 0;

    // Brings the prompt of an evaluation still running back to the front; nothing when
    // none runs.
    virtual void raisePrompt() = 0;
};
