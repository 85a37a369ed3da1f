#pragma once

#include <QtGlobal>

#include <optional>

// Whether copies are being lost, and what must be stored again before that is over. An
// episode lasts from the first copy lost until each class of copy that lost one (images,
// which have a file of their own, and the others) has stored one again: one at least as
// large as the smallest lost for want of room, or any one when the loss had nothing to do
// with room. A small copy stored while large ones are lost, or a text stored while images
// are lost, therefore does not end it.
class StoringTrouble
{
public:
    // Whether this loss begins an episode.
    bool lost(bool image, qint64 bytes, bool forWantOfRoom);
    // Whether this store ends the episode.
    bool stored(bool image, qint64 bytes);
    bool isOngoing() const { return m_imagesNeed || m_othersNeed; }

private:
    // Per class, while it is losing copies: the size a copy stored must reach.
    std::optional<qint64> m_imagesNeed;
    std::optional<qint64> m_othersNeed;
};
