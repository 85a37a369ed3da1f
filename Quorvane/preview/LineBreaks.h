#pragma once

#include <QString>

// Qt's text document makes a CRLF one paragraph break, and a lone CR or a paragraph
// separator one too; text whose offsets must match the document's positions gets
// its breaks made LF first.
namespace LineBreaks {

// CRLF, CR and U+2029 each become one LF; the text is returned unchanged (shared)
// when it has none of them.
QString normalized(const QString &text);

} // namespace LineBreaks
