#pragma once

#include "platform/GlobalShortcut.h"

#include <QList>

// A global shortcut that remembers what is registered; the test marks combinations
// as held by other programs and presses the registered one.
class FakeGlobalShortcut final : public GlobalShortcut
{
public:
    std::optional<QKeyCombination> registered;
    QList<QKeyCombination> takenByOthers;
    bool available = true;
    int registrations = 0;

    std::optional<Error> setCombination(std::optional<QKeyCombination> combination) override
    {
        ++registrations;
        if (!available)
            return Error::unavailable;
        if (combination && takenByOthers.contains(*combination))
            return Error::taken;
        registered = combination;
        return std::nullopt;
    }

    // The user presses and releases the registered combination.
    void release()
    {
        if (registered && onReleased)
            onReleased();
    }
};
