#include "palette/PaletteJSONRuns.h"

namespace PaletteJSONRuns {

// Plain until the preview's JSON tokenizer is here.
QList<QTextLayout::FormatRange> runs(const QString &)
{
    return {};
}

} // namespace PaletteJSONRuns
