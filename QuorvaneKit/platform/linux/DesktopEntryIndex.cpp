/*
 * Maps window classes and desktop-entry ids to the .desktop files of the application folders. The
 * tables are filled by load() on the first lookup, not in the constructor, and both public lookups
 * go through withReload, which decides when to read the folders again. Table keys are lower case,
 * so lookups ignore case, while the ids handed back keep the case of the file name. Lookups may
 * change the tables, and nothing here locks them, so calls on one index must not overlap.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace {

// A new application may have been installed since the last look; on a miss the
// folders are read again, but not more often than this.
constexpr qint64 reloadAfterMissMs = 60'000;
// Desktop entries are small; a larger file is not read.
constexpr qint64 maxEntryBytes = 256 * 1024;

struct EntryKeys
{
    QString startupWMClass;
    bool hidden = false;
};

EntryKeys readEntry(const QString &path)
{
    EntryKeys keys;
    QFile file(path);
    // An unreadable or oversized file yields the defaults, not hidden and without a class, so
    // load() still indexes it by its id.
    if (file.size() > maxEntryBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "StartupWMClass")
            keys.startupWMClass = QString::fromUtf8(value);
        else if (key == "Hidden")
            keys.hidden = value == "true";
    }
    return keys;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex()
    : DesktopEntryIndex(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
{
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs) : m_dirs(std::move(applicationDirs))
{
}

// A file in a subfolder gets the folder in its id: "kde/viewer.desktop" becomes "kde-viewer".
QString DesktopEntryIndex::entryId(const QString &relativePath)
{
    QString id = relativePath;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    id.replace(u'/', u'-');
    return id;
}

void DesktopEntryIndex::load()
{
    m_byStartupWMClass.clear();
    m_byId.clear();
    m_pathById.clear();
    QSet<QString> seenIds;
    for (const QString &dir : std::as_const(m_dirs)) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Cuts the folder and the slash after it, so a folder must be given without a trailing
            // slash.
            const QString id = entryId(path.mid(dir.size() + 1));
            if (seenIds.contains(id))
                continue; // shadowed by an earlier folder
            // Marked as seen before the Hidden test, so a hidden entry in an earlier folder also
            // hides the same id in later ones.
            seenIds.insert(id);
            const EntryKeys keys = readEntry(path);
            if (keys.hidden)
                continue;
            m_byId.insert(id.toLower(), id);
            m_pathById.insert(id.toLower(), path);
            if (!keys.startupWMClass.isEmpty())
                m_byStartupWMClass.insert(keys.startupWMClass.toLower(), id);
        }
    }
    // Started after the scan, so the pause between reloads does not include the time the scan
    // took.
    m_loaded.start();
}

std::optional<QString> DesktopEntryIndex::lookup(const QString &instance,
                                                 const QString &windowClass) const
{
    // StartupWMClass is tried with both names before any id, because it is the entry's own
    // statement of its window's class. For class "Firefox" and instance "Navigator" the order is
    // "firefox", "navigator" in the first table, then the same in the second.
    for (const QHash<QString, QString> *table : {&m_byStartupWMClass, &m_byId}) {
        for (const QString &name : {windowClass, instance}) {
            if (name.isEmpty())
                continue;
            if (const auto found = table->constFind(name.toLower()); found != table->constEnd())
                return *found;
        }
    }
    return std::nullopt;
}

// The lookup may run twice, with load() in between, so it must read the member tables anew each
// time and return a copy, not a pointer into them.
template <typename Lookup>
auto DesktopEntryIndex::withReload(Lookup lookup)
{
    if (!m_loaded.isValid())
        load();
    // A hit is returned without looking at the disk, so a path may belong to a file removed since
    // the last load.
    if (auto found = lookup())
        return found;
    // A miss 20 seconds after a load is answered with none; after 60 seconds or more it costs one
    // reload and a second try.
    if (m_loaded.elapsed() < reloadAfterMissMs)
        return decltype(lookup())();
    load();
    return lookup();
}

std::optional<QString> DesktopEntryIndex::idForWindowClass(const QString &instance,
                                                           const QString &windowClass)
{
    return withReload([&] { return lookup(instance, windowClass); });
}

std::optional<QString> DesktopEntryIndex::pathForId(const QString &id)
{
    return withReload([&]() -> std::optional<QString> {
        if (const auto found = m_pathById.constFind(id.toLower()); found != m_pathById.constEnd())
            return *found;
        return std::nullopt;
    });
}
