/*
 * Maps the kind of clearing to one repository call and returns its result; the last hour starts
 * 3600 seconds before `now`.
 */
#include "settings/HistoryClear.h"

#include "storage/ClipRepository.h"

qint64 HistoryClear::run(ClipDatabase &database, const QDateTime &now) const
{
    const ClipRepository repository(database);
    switch (kind) {
    case Kind::lastHour: return repository.deleteUsedSince(now.addSecs(-3600), true);
    case Kind::app: return repository.deleteFromSource(bundle, true);
    case Kind::all: return repository.clearAll(true);
    }
    return 0;
}
