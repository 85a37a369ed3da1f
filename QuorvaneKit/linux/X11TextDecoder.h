#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns the bytes of a plain-text selection target into text. X11 applications offer
// text under several targets: UTF8_STRING, STRING (Latin-1), COMPOUND_TEXT (ISO 2022
// with X's escape sequences), TEXT (whichever of those the owner picks, named by the
// type of its answer) and MIME types with a charset parameter.
namespace X11TextDecoder {

// The text of `bytes` read for `target`, whose answer carried the property type
// `replyType`; none when the encoding is unknown.
std::optional<QString> decode(const QByteArray &bytes, const QString &target, const QString &replyType);

// COMPOUND_TEXT: ASCII and the right half of Latin-1 to begin with; designations of
// the ISO 8859 parts, of JIS X 0201, JIS X 0208, GB 2312 and KS C 5601, UTF-8 segments
// and extended segments naming an encoding are honoured; what cannot be read becomes
// U+FFFD. Direction marks are left out.
QString fromCompoundText(const QByteArray &bytes);

// The charset parameter of a MIME type ("text/plain;charset=ISO-8859-15"), lower case,
// without quotes; empty when it has none.
QString charsetOf(const QString &mimeType);

} // namespace X11TextDecoder
