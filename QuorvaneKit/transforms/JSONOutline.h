#pragma once

#include "transforms/JSONNode.h"

#include <QStringView>

// What checking a JSON text tells without building its tree: the kind of the value
// at the top and, for an object or array, how many members or elements it has.
struct JSONOutline
{
    JSONNode::Kind kind = JSONNode::Kind::null;
    qsizetype count = 0; // 0 for every kind but object and array

    // Reads the text with the same grammar and depth limit as JSONNode::parse and
    // fails the same way: TransformError invalidJSON with the UTF-8 byte offset of
    // the problem.
    static JSONOutline validate(QStringView text);

    bool operator==(const JSONOutline &) const = default;
};
