#pragma once

#include <QString>

// What the text preview shows and how: the caller decides every value.
struct PreviewTextInput
{
    QString text;
    bool monospaced = false;
    bool wrap = true;
    bool lineNumbers = false;
    bool highlightJSON = false;

    bool operator==(const PreviewTextInput &) const = default;
};
