#pragma once

#include "classification/ColorRGBA.h"
#include "classification/ContentKind.h"
#include "classification/JSONInfo.h"
#include "classification/JWTInfo.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The result of inspecting one text. Only the fact of `kind` is ever set;
// the counts always describe the whole text.
struct ContentInspection
{
    ContentKind kind = ContentKind::plainText;
    qint64 byteCount = 0;   // UTF-8 bytes of the whole text
    qint64 lineCount = 0;
    bool wasTruncated = false;   // only the head of the text was examined
    std::optional<JSONInfo> json;
    std::optional<JWTInfo> jwt;
    std::optional<QDateTime> timestamp;
    std::optional<ColorRGBA> color;
    std::optional<QString> host;

    bool operator==(const ContentInspection &) const = default;
};
