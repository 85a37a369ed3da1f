#pragma once

#include "records/ClipRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ClipRepository;
class RecentClipsObservation;

// Lets the watchers of the same newest clips on one thread share one observation: each
// change is fetched once for all of them, not once for each. A watcher that joins late
// gets the last list first. A failed fetch ends every watcher of that list; the next one
// to join starts a new observation. The observation ends with its last watcher.
//
// Thread of its owner only.
class SharedRecentClips final : public QObject
{
    Q_OBJECT

public:
    explicit SharedRecentClips(QObject *parent = nullptr);
    ~SharedRecentClips() override;

    std::unique_ptr<RecentClipsObservation> observe(const ClipRepository &repository, qint64 limit);

private:
    struct Source
    {
        std::unique_ptr<RecentClipsObservation> upstream;
        std::optional<QList<ClipRecord>> last;
        quint64 lastChanges = 0; // the commits `last` saw
        QList<QPointer<RecentClipsObservation>> watchers;
    };

    void leave(qint64 limit, RecentClipsObservation *watcher);

    QHash<qint64, std::shared_ptr<Source>> m_sources;
};
