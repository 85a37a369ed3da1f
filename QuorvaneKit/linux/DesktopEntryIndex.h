#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Finds the desktop entry of a window by its WM_CLASS: an entry whose StartupWMClass
// names the class or instance, else an entry whose id does (letter case ignored).
// Directories earlier in the list win, as in the XDG search order.
//
// The folders are read on a thread of the index's own: first when it is made, then
// again after a miss (a new application may have been installed), at most once per
// `rescanAfterMiss`. A lookup waits only for the first reading; after that it answers
// from the last one at once, and a miss answers at once while the folders are read
// again. Copies share one index; any thread may look up.
class DesktopEntryIndex
{
public:
    // The "applications" folders of the XDG data directories by default.
    DesktopEntryIndex();
    explicit DesktopEntryIndex(QStringList applicationDirs,
                               std::chrono::milliseconds rescanAfterMiss = std::chrono::minutes(1));

    std::optional<QString> idForWindowClass(const QString &instance, const QString &windowClass) const;

    // The file of the entry with this id (letter case ignored), found among the files
    // under the folders: the id is never joined into a path.
    std::optional<QString> pathForId(const QString &id) const;

    const QStringList &applicationDirs() const;

    // The desktop-entry id of a file under one of the folders: its relative path with
    // "/" turned into "-", without ".desktop".
    static QString entryId(const QString &relativePath);

    // Every desktop entry under the folders, once per id: an entry in an earlier folder
    // hides those of the same id (letter case ignored) in later ones, also when it is
    // itself hidden. The folders are read in the XDG search order they are given in.
    static void forEachEntry(const QStringList &applicationDirs,
                             const std::function<void(const QString &id, const QString &path)> &visit);

private:
    class Index;
    std::shared_ptr<Index> m_index;
};
