#pragma once

#include <QString>

// Short messages to the user that must be seen even when no window of ours is open.
class Notices
{
public:
    virtual ~Notices() = default;

    // Shows the notice and returns at once; a notice that cannot be shown is logged.
    virtual void show(const QString &summary, const QString &body) = 0;
};
