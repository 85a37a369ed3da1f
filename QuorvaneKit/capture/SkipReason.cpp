/*
 * Translates skip reasons to and from their text, and derives one from a change's pasteboard
 * types, where the order of the tests decides between several markers.
 */
#include "capture/SkipReason.h"

#include "capture/PasteboardMarker.h"

#include <QSet>

QString SkipReason::rawValue() const
{
    switch (m_value) {
    case concealed:
        return QStringLiteral("concealed");
    case transient:
        return QStringLiteral("transient");
    case internal:
        return QStringLiteral("internal");
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<SkipReason> SkipReason::fromRawValue(QStringView raw)
{
    // Comparing with rawValue() keeps both directions in step; a new case must be added to this
    // list as well.
    for (Case c : {concealed, transient, internal}) {
        if (SkipReason(c).rawValue() == raw)
            return SkipReason(c);
    }
    return std::nullopt;
}

std::optional<SkipReason> SkipReason::classify(const QStringList &types)
{
    const QSet<QString> set(types.cbegin(), types.cend());
    // Our own paste of a secret carries the concealed marker too; it is still ours, and
    // no interception to count.
    if (set.intersects(PasteboardMarker::internalMarkers()))
        return SkipReason(internal);
    if (set.contains(PasteboardMarker::concealed))
        return SkipReason(concealed);
    if (set.contains(PasteboardMarker::transient))
        return SkipReason(transient);
    return std::nullopt;
}
