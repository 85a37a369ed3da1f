#pragma once

#include "platform/Keystrokes.h"

#include "FakeMonotonicClock.h"

#include <QList>

#include <chrono>
#include <functional>
#include <optional>

// A keyboard on a fake clock: the user's keys are down until `keysReleasedAt`.
// Every posted keystroke is recorded with the time it was posted.
class FakeKeystrokes final : public Keystrokes
{
public:
    explicit FakeKeystrokes(FakeMonotonicClock &clock) : m_clock(clock) { }

    struct Post
    {
        quint32 keyCode;
        std::chrono::milliseconds at;
    };

    std::optional<quint32> key = 55;
    std::chrono::milliseconds keysReleasedAt{0};
    bool postSucceeds = true;
    QList<Post> posts;
    std::function<void()> onPost; // runs as a keystroke is posted

    std::optional<quint32> keyCodeForV() override { return key; }
    bool pasteKeysDown() override { return m_clock.now < keysReleasedAt; }
    bool postPaste(quint32 keyCode) override
    {
        if (!postSucceeds)
            return false;
        posts.append({keyCode, m_clock.now});
        if (onPost)
            onPost();
        return true;
    }

private:
    FakeMonotonicClock &m_clock;
};
