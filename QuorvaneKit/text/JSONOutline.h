#pragma once

#include "text/JSONKind.h"

#include <QStringView>
#include <QtGlobal>

// What checking a JSON text tells without building its tree: the kind of the value
// at the top and, for an object or array, how many members or elements it has.
struct JSONOutline
{
    JSONKind kind = JSONKind::null;
    qsizetype count = 0; // 0 for every kind but object and array

    // Reads the text with the same grammar and depth limit as the full JSON reader and
    // fails the same way: TransformError invalidJSON with the UTF-8 byte offset of
    // the problem.
    static JSONOutline validate(QStringView text);

    bool operator==(const JSONOutline &) const = default;
};
