#pragma once

#include "text/PreciseDate.h"
#include "text/ResolvedTimestamp.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Unix seconds (9 or 10 digits) or milliseconds (12 or 13 digits) after 1970 UTC,
// surrounding white space ignored; none for anything else.
std::optional<QDateTime> parseUnixTimestamp(const QString &text);
// An ISO 8601 date or date-time (10 to 40 bytes); a text without a zone designator
// is read in the given zone. Impossible dates give none. Dates keep milliseconds.
std::optional<QDateTime> parseISODate(const QString &text, const QTimeZone &zone);
// parseISODate with the digits beyond the millisecond kept.
std::optional<PreciseDate> parseISOPrecise(const QString &text, const QTimeZone &zone);
// Unix first, then ISO; throws invalidTimestamp.
ResolvedTimestamp resolveTimestamp(const QString &text, const QTimeZone &zone);
