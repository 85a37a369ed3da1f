/*
 * Maps a rail to the field that holds its number, for writing or for reading.
 */
#include "records/ClipCategoryCounts.h"

qint64 &ClipCategoryCounts::forRail(ClipRail rail)
{
    switch (rail.value()) {
    case ClipRail::text: return text;
    case ClipRail::code: return code;
    case ClipRail::link: return link;
    case ClipRail::image: return image;
    case ClipRail::file: return file;
    }
    Q_UNREACHABLE();
    return text;
}

qint64 ClipCategoryCounts::forRail(ClipRail rail) const
{
    // The cast only serves to pick the field; its value is returned as a copy.
    return const_cast<ClipCategoryCounts *>(this)->forRail(rail);
}
