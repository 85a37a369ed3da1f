#pragma once

#include <QtGlobal>

// The outer container of a JSON text and how many members or elements it has
// (0 when the text was not parsed in full).
struct JSONTopLevel
{
    enum class Case { object, array };

    Case kind = Case::object;
    qint64 count = 0;

    static JSONTopLevel object(qint64 count) { return {Case::object, count}; }
    static JSONTopLevel array(qint64 count) { return {Case::array, count}; }

    bool operator==(const JSONTopLevel &) const = default;
};
