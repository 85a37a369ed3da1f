#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A small RTF reader that keeps only the text: groups, destinations, code-page bytes,
// Unicode escapes with their fallbacks, and the usual special characters. Paragraph,
// line and row breaks become line feeds, tabs and table cells become tabs.
namespace RTFTextReader {

// The text of an RTF document, or none when the bytes are not RTF at all (they must
// start with "{\rtf", after optional white space). Damaged documents give the text read
// up to the damage.
std::optional<QString> plainText(const QByteArray &rtf);

} // namespace RTFTextReader
