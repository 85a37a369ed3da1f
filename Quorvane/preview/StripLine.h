#pragma once

#include "design/ThemeColor.h"

#include <QString>
#include <QStringList>

// The one-line summary at the head of a clip's preview: the type badge in its colour,
// the size facts, the source application (empty without one) and the time of last use.
struct StripLine
{
    QString type;
    ThemeColor typeColor;
    QStringList details;
    QString source;
    QString time;

    bool operator==(const StripLine &) const = default;
};
