#pragma once

#include "display/ClipItem.h"
#include "design/ThemeColor.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The short texts and colours every view of a clip shares. Pure; main thread.
// (The date relative to now is the shell's relativeDateText.)

// SECRET, FILE, IMAGE, TIME, COLOR, PATH, TEXT, EMAIL, or the kind's own badge
// (JSON, JWT, URL, B64, UUID, </>).
QString typeBadgeText(const ClipItem &item);
// Amber for a masked clip, else the colour of its type.
ThemeColor typeColor(const ClipItem &item);
// JSON and code are shown with line numbers.
bool showsLineNumbers(const ClipItem &item);
// The content kinds shown in the monospaced font: JSON, JWT, URL, Base64, UUID, path, code.
bool hasMonospacedKind(const ClipItem &item);
// "512 B", "1.5 KB", "2.0 MB" (binary thresholds, one decimal).
QString formatByteCount(qint64 bytes);
// "1m" (never less) to "59m", "1h" to "47h", then "2d" and up.
QString formatAge(double seconds);
// The text on one line: every line break (CRLF as one) becomes a space, as wide as it
// is drawn.
QString oneLineText(QString text);
// The time of day as "HH:mm:ss" in `zone`.
QString clockTimeText(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());
