/*
 * Tracks for each class the size a store must reach; losses lower it, sufficient stores clear it.
 */
#include "capture/StoringTrouble.h"

#include <algorithm>

bool StoringTrouble::lost(bool image, qint64 bytes, bool forWantOfRoom)
{
    const bool began = !isOngoing();
    std::optional<qint64> &need = image ? m_imagesNeed : m_othersNeed;
    const qint64 size = forWantOfRoom ? bytes : 0;
    // Losing 500 and then 300 bytes leaves 300; a loss unrelated to room leaves 0.
    need = need ? std::min(*need, size) : size;
    return began;
}

bool StoringTrouble::stored(bool image, qint64 bytes)
{
    if (!isOngoing())
        return false;
    std::optional<qint64> &need = image ? m_imagesNeed : m_othersNeed;
    if (need && bytes >= *need)
        need.reset();
    return !isOngoing();
}
