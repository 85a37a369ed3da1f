#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// The colour runs of JSON keys, strings, numbers and literals in a transform's output.
namespace PaletteJSONRuns {

QList<QTextLayout::FormatRange> runs(const QString &text);

} // namespace PaletteJSONRuns
