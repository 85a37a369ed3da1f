#include "settings/HistoryFigures.h"

#include "storage/ClipRepository.h"
#include "storage/database/DatabaseError.h"

HistoryFigures HistoryFigures::read(ClipDatabase &database)
{
    const ClipRepository repository(database);
    HistoryFigures figures;
    try {
        figures.count = repository.count();
    } catch (const DatabaseError &) {
    }
    figures.imageBytes = repository.imageStorageBytes();
    try {
        figures.apps = repository.countsBySourceApp();
    } catch (const DatabaseError &) {
    }
    return figures;
}
