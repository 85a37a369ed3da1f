#pragma once

#include "preferences/RawValueTable.h"

// Colouring of JSON in the preview: the theme's JSON colours, or none.
enum class CodeHighlightChoice { vault, monochrome };

inline constexpr RawValueTable<CodeHighlightChoice, 2> codeHighlightChoiceNames{{u"vault", u"monochrome"}};

inline QString rawValue(CodeHighlightChoice value)
{
    return codeHighlightChoiceNames.rawValue(value);
}

inline std::optional<CodeHighlightChoice> codeHighlightChoiceFromRawValue(const QString &raw)
{
    return codeHighlightChoiceNames.fromRawValue(raw);
}
