/*
 * Maps a display kind to its translated title; the switch has no default label, so compilers can
 * warn about a kind left out, and a value outside the enum gives an empty string.
 */
#include "display/ClipDisplayKind.h"

#include <QCoreApplication>

QString title(ClipDisplayKind kind)
{
    switch (kind) {
    case ClipDisplayKind::text:
        return QCoreApplication::translate("ClipDisplayKind", "Text");
    case ClipDisplayKind::url:
        return QCoreApplication::translate("ClipDisplayKind", "Link");
    case ClipDisplayKind::code:
        return QCoreApplication::translate("ClipDisplayKind", "Code");
    case ClipDisplayKind::image:
        return QCoreApplication::translate("ClipDisplayKind", "Image");
    case ClipDisplayKind::file:
        return QCoreApplication::translate("ClipDisplayKind", "File");
    }
    return {};
}
