#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The X11 display a program is about to open, asked before Qt opens it: Qt aborts the
// process when the display named by DISPLAY does not answer.
class X11Display
{
public:
    // None when a connection to `name` opens; else what is wrong, in words for
    // standard error. An empty name is an unset DISPLAY. A display that has not
    // answered within a few seconds counts as one that does not answer.
    static std::optional<QString> problem(const QByteArray &name);
};
