#pragma once

#include <QAccessibleWidget>

class ShortcutRecorder;

// The shortcut recorder as assistive technology sees it (over AT-SPI on Linux): a
// button that is on (checked) while it records, described by the shortcut it shows or,
// while recording, by the prompt to type one. Its Press action clicks it, as a mouse click or
// the space bar does, from the event loop so the screen reader's call returns first.
class ShortcutRecorderAccessible final : public QAccessibleWidget
{
public:
    explicit ShortcutRecorderAccessible(ShortcutRecorder *recorder);

    // Makes every recorder answer through this class: before the first recorder is
    // made, as a name set before would make Qt's own answer.
    static void install();

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ShortcutRecorder *recorder() const;
};
