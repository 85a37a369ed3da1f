#pragma once

#include <QByteArray>

#include <functional>

// Checks the password of the account the program runs as, off the calling thread: the
// system's own check behind the account-password prompt (PAM on Linux).
class AccountPasswordCheck
{
public:
    enum class Result { success, failure, timedOut };

    virtual ~AccountPasswordCheck() = default;

    // Whether a check can run at all (asked afresh each time).
    virtual bool isAvailable() const = 0;

    // The password is moved in and wiped as soon as the check is done with it. `done`
    // runs later, once, on the thread that made the check, and never after it is gone.
    virtual void check(QByteArray &&password, std::function<void(Result)> done) = 0;
};
