#include "settings/HistoryFigures.h"

#include "storage/ClipRepository.h"

HistoryFigures HistoryFigures::read(ClipDatabase &database)
{
    const ClipRepository repository(database);
    HistoryFigures figures;
    try {
        figures.count = repository.count();
    } catch (...) {
        // Unreadable figures are shown as none.
    }
    figures.imageBytes = repository.imageStorageBytes();
    try {
        figures.apps = repository.countsBySourceApp();
    } catch (...) {
        // Unreadable figures are shown as none.
    }
    return figures;
}
