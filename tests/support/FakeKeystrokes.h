#pragma once

#include "platform/Keystrokes.h"

#include "FakeClock.h"

#include <QList>

#include <functional>
#include <optional>

// A keyboard on a fake clock: the user's keys are down until `keysReleasedAt`.
// Every posted keystroke is recorded with the time it was posted.
class FakeKeystrokes final : public Keystrokes
{
public:
    explicit FakeKeystrokes(FakeClock &clock) : m_clock(clock) { }

    struct Post
    {
        quint32 keyCode;
        QDateTime at;
    };

    std::optional<quint32> key = 55;
    QDateTime keysReleasedAt; // invalid: no key down
    bool postSucceeds = true;
    QList<Post> posts;
    std::function<void()> onPost; // runs as a keystroke is posted

    std::optional<quint32> keyCodeForV() override { return key; }
    bool pasteKeysDown() override { return keysReleasedAt.isValid() && m_clock.now() < keysReleasedAt; }
    bool postPaste(quint32 keyCode) override
    {
        if (!postSucceeds)
            return false;
        posts.append({keyCode, m_clock.now()});
        if (onPost)
            onPost();
        return true;
    }

private:
    FakeClock &m_clock;
};
