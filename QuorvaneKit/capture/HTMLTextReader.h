#pragma once

#include <QString>

// The plain text of HTML, as a reader sees it: paragraphs, headings, list items, table
// cells and other blocks on lines of their own, line breaks kept, runs of white space
// folded to one space outside preformatted text, entities decoded, scripts, styles,
// comments and markup left out. One pass over the input, whatever its shape: thousands
// of unclosed tags cost no more than thousands of closed ones.
//
// For ordinary HTML the text is the one Qt's rich-text import gives, which the clips
// stored so far were made with.
namespace HTMLTextReader {

QString plainText(QStringView html);

} // namespace HTMLTextReader
