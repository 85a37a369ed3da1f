#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text as the engines see it: a lone surrogate is no character, so everything here
// treats it as the U+FFFD that replaces it on the way to UTF-8.

// The UTF-8 bytes of a text; a lone surrogate is written as U+FFFD so the result is
// always valid UTF-8.
QByteArray utf8Bytes(const QString &text);
// The text of valid UTF-8 bytes (a byte-order mark is kept as U+FEFF), none otherwise.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// The text with every unpaired surrogate replaced by U+FFFD (same length).
QString withoutLoneSurrogates(QString text);
// The length of utf8Bytes(text), without making it.
qint64 utf8Length(QStringView text);
// Whether every UTF-16 unit is below U+0080.
bool isAscii(QStringView text);
