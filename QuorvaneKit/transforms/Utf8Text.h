#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The UTF-8 bytes of a text; a lone surrogate is written as U+FFFD so the result is
// always valid UTF-8.
QByteArray utf8Bytes(const QString &text);
// The text of valid UTF-8 bytes (a byte-order mark is kept as U+FEFF), none otherwise.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
