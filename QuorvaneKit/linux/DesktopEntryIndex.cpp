#include "linux/DesktopEntryIndex.h"

#include "linux/DesktopEntryFile.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QStandardPaths>

namespace {

// A new application may have been installed since the last look; on a miss the
// folders are read again, but not more often than this.
constexpr qint64 reloadAfterMissMs = 60'000;

} // namespace

DesktopEntryIndex::DesktopEntryIndex()
    : DesktopEntryIndex(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
{
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs) : m_dirs(std::move(applicationDirs))
{
}

QString DesktopEntryIndex::entryId(const QString &relativePath)
{
    QString id = relativePath;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    id.replace(u'/', u'-');
    return id;
}

void DesktopEntryIndex::forEachEntry(const QStringList &applicationDirs,
                                     const std::function<void(const QString &id, const QString &path)> &visit)
{
    QSet<QString> seen; // lower-case ids, as lookups compare them
    for (const QString &dir : applicationDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = entryId(QDir(dir).relativeFilePath(path));
            if (seen.contains(id.toLower()))
                continue;
            seen.insert(id.toLower());
            visit(id, path);
        }
    }
}

void DesktopEntryIndex::load()
{
    m_byStartupWMClass.clear();
    m_byId.clear();
    m_pathById.clear();
    forEachEntry(m_dirs, [this](const QString &id, const QString &path) {
        const DesktopEntryFile entry(path);
        if (entry.isHidden())
            return;
        m_byId.insert(id.toLower(), id);
        m_pathById.insert(id.toLower(), path);
        if (const QString windowClass = entry.string(QStringLiteral("StartupWMClass")); !windowClass.isEmpty())
            m_byStartupWMClass.insert(windowClass.toLower(), id);
    });
    m_loaded.start();
}

std::optional<QString> DesktopEntryIndex::lookup(const QString &instance,
                                                 const QString &windowClass) const
{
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

template <typename Lookup>
auto DesktopEntryIndex::withReload(Lookup lookup)
{
    if (!m_loaded.isValid())
        load();
    if (auto found = lookup())
        return found;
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
