#pragma once

#include "preview/JSONTokenKind.h"

#include <QtGlobal>

// One coloured run of JSON: a range of UTF-16 code units of the scanned text.
struct JSONToken
{
    qsizetype location = 0;
    qsizetype length = 0;
    JSONTokenKind kind = JSONTokenKind::string;

    qsizetype end() const { return location + length; }
    bool operator==(const JSONToken &) const = default;
};
