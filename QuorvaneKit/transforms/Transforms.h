#pragma once

#include "transforms/ClipTransform.h"
#include "transforms/TimestampZone.h"

#include <QList>
#include <QString>

#include <optional>

// The fixed table of text transforms and its selection. Kinds are raw content-kind
// values ("json", "plainText", ...).
namespace Transforms {

// The 27 rows in table order; the timestamp rows use the zone. Built once per zone.
const QList<ClipTransform> &all(TimestampZone zone);
// The rows offered for a kind before anything is typed: made for the kind, then the
// generic ones, then "text.plain" last.
QList<ClipTransform> applicable(const QString &kind, TimestampZone zone);
// The rows matching every word of the query, best first.
QList<ClipTransform> search(const QString &query, const QString &kind, TimestampZone zone);
std::optional<ClipTransform> transform(const QString &id, TimestampZone zone);

} // namespace Transforms

// The score of one lower-case query word against a row; 0 leaves the row out.
int transformWordScore(const QString &word, const ClipTransform &transform);
// Whether the characters of the word occur in the text in order.
bool isSubsequence(const QString &word, const QString &text);
