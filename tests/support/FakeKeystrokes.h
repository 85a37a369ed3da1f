#pragma once

#include "platform/Keystrokes.h"

#include "FakeClock.h"

#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// A keyboard on a fake clock: the user's keys are down until `keysReleasedAt`. The
// keystroke for a window is `keystroke`, or the one in `byWindow` for that window.
// Every posted keystroke is recorded with the time it was posted.
class FakeKeystrokes final : public Keystrokes
{
public:
    explicit FakeKeystrokes(FakeClock &clock) : m_clock(clock) { }

    struct Post
    {
        PasteKeystroke keystroke;
        QDateTime at;
    };

    static PasteKeystroke controlV() { return {QStringLiteral("Ctrl+V"), QStringLiteral("Editor"), false, {37, 55}}; }

    std::optional<PasteKeystroke> keystroke = controlV();
    QHash<quint64, PasteKeystroke> byWindow;
    QDateTime keysReleasedAt; // invalid: no key down
    bool postSucceeds = true;
    QList<Post> posts;
    std::function<void()> onPost; // runs as a keystroke is posted

    std::optional<PasteKeystroke> pasteKeystroke(const PasteTarget &target) override
    {
        if (byWindow.contains(target.window))
            return byWindow.value(target.window);
        return keystroke;
    }
    bool pasteKeysDown() override { return keysReleasedAt.isValid() && m_clock.now() < keysReleasedAt; }
    bool postPaste(const PasteKeystroke &posted) override
    {
        if (!postSucceeds)
            return false;
        posts.append({posted, m_clock.now()});
        if (onPost)
            onPost();
        return true;
    }

private:
    FakeClock &m_clock;
};
