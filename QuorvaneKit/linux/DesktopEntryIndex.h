#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Finds the desktop entry of a window by its WM_CLASS: an entry whose StartupWMClass
// names the class or instance, else an entry whose id does (letter case ignored).
// Directories earlier in the list win, as in the XDG search order.
class DesktopEntryIndex
{
public:
    // The "applications" folders of the XDG data directories by default.
    DesktopEntryIndex();
    explicit DesktopEntryIndex(QStringList applicationDirs);

    std::optional<QString> idForWindowClass(const QString &instance, const QString &windowClass);

    // The file of the entry with this id (letter case ignored), found among the files
    // under the folders: the id is never joined into a path.
    std::optional<QString> pathForId(const QString &id);

    // The desktop-entry id of a file under one of the folders: its relative path with
    // "/" turned into "-", without ".desktop".
    static QString entryId(const QString &relativePath);

    // Every desktop entry under the folders, once per id: an entry in an earlier folder
    // hides those of the same id (letter case ignored) in later ones, also when it is
    // itself hidden. The folders are read in the XDG search order they are given in.
    static void forEachEntry(const QStringList &applicationDirs,
                             const std::function<void(const QString &id, const QString &path)> &visit);

private:
    void load();
    std::optional<QString> lookup(const QString &instance, const QString &windowClass) const;
    // Loads on first use; after a miss, loads again when the last load is old enough.
    template <typename Lookup>
    auto withReload(Lookup lookup);

    QStringList m_dirs;
    QHash<QString, QString> m_byStartupWMClass; // lower-case class -> id
    QHash<QString, QString> m_byId;             // lower-case id -> id
    QHash<QString, QString> m_pathById;         // lower-case id -> file
    QElapsedTimer m_loaded;
};
