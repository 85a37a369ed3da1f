#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Installed on a widget, sets a flag when it is painted while `ready()` holds.
class PaintWatch final : public QObject
{
public:
    std::function<bool()> ready = [] { return true; };
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ready())
            painted = true;
        return false;
    }
};
