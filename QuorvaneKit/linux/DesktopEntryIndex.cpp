/*
 * Scans the applications folders on a background thread into tables that are not changed once
 * published, and answers lookups from the latest set. Both lookups pass a lambda to Index::find(),
 * which runs it on the tables and, after a miss, may start another scan. The scan itself runs
 * without the mutex and takes it just to swap in the new tables, so lookups go on meanwhile. A
 * lookup under way keeps its own set alive through the shared pointer.
 */
#include "linux/DesktopEntryIndex.h"

#include "linux/DesktopEntryFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// One reading of the folders.
struct Tables
{
    QHash<QString, QString> byStartupWMClass; // lower-case class -> id
    QHash<QString, QString> byId;             // lower-case id -> id
    QHash<QString, QString> pathById;         // lower-case id -> file
};

std::shared_ptr<const Tables> read(const QStringList &dirs)
{
    auto tables = std::make_shared<Tables>();
    DesktopEntryIndex::forEachEntry(dirs, [&](const QString &id, const QString &path) {
        const DesktopEntryFile entry(path);
        // Left out of the tables, yet forEachEntry() has already noted the id, so the same id in a
        // later folder stays masked.
        if (entry.isHidden())
            return;
        tables->byId.insert(id.toLower(), id);
        tables->pathById.insert(id.toLower(), path);
        if (const QString windowClass = entry.string(QStringLiteral("StartupWMClass")); !windowClass.isEmpty())
            tables->byStartupWMClass.insert(windowClass.toLower(), id);
    });
    return tables;
}

} // namespace

class DesktopEntryIndex::Index
{
public:
    Index(QStringList dirs, std::chrono::milliseconds rescanAfterMiss)
        : dirs(std::move(dirs)), m_rescanAfterMiss(rescanAfterMiss)
    {
        // Started in the body, not in the initializer list, so the thread finds every member
        // constructed.
        std::lock_guard lock(m_mutex);
        startReadingLocked();
    }

    // No other handle is left to start a reading, and the one running needs the lock.
    ~Index()
    {
        // The thread uses this object's members, so a scan still running is waited out; destroying
        // a joinable std::thread would also end the program.
        if (m_reader.joinable())
            m_reader.join();
    }

    // The last reading; waits for the first.
    std::shared_ptr<const Tables> tables()
    {
        std::unique_lock lock(m_mutex);
        // Once set, m_tables is only ever replaced, never cleared, so later calls pass without
        // waiting.
        m_read.wait(lock, [this] { return m_tables != nullptr; });
        return m_tables;
    }

    template <typename Lookup>
    auto find(Lookup lookup)
    {
        // The temporary pointer from tables() holds the tables only until the lookup returns. A
        // lookup must therefore return a copy, not a reference or iterator into them.
        auto found = lookup(*tables());
        if (!found)
            missed();
        return found;
    }

    const QStringList dirs;

private:
    void missed()
    {
        std::lock_guard lock(m_mutex);
        // The interval runs from the end of the last scan: with one minute, a miss after 59
        // seconds starts nothing and one after 60 does. While a scan runs, further misses add no
        // second thread.
        if (!m_reading && m_lastRead.isValid() && m_lastRead.elapsed() >= m_rescanAfterMiss.count())
            startReadingLocked();
    }

    // Call with m_mutex held and m_reading false. With a scan still running, the join would wait
    // for a thread that itself waits for the mutex.
    void startReadingLocked()
    {
        m_reading = true;
        // The last reader has ended, or is about to: it cleared m_reading under the lock.
        if (m_reader.joinable())
            m_reader.join();
        m_reader = std::thread([this] {
            std::shared_ptr<const Tables> tables = read(dirs);
            {
                std::lock_guard lock(m_mutex);
                m_tables = std::move(tables);
                m_reading = false;
                m_lastRead.start();
            }
            m_read.notify_all();
        });
    }

    const std::chrono::milliseconds m_rescanAfterMiss;
    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_read;
    std::shared_ptr<const Tables> m_tables;
    bool m_reading = false;
    QElapsedTimer m_lastRead;
    std::thread m_reader;
};

DesktopEntryIndex::DesktopEntryIndex()
    : DesktopEntryIndex(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
{
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs, std::chrono::milliseconds rescanAfterMiss)
    : m_index(std::make_shared<Index>(std::move(applicationDirs), rescanAfterMiss))
{
}

const QStringList &DesktopEntryIndex::applicationDirs() const
{
    return m_index->dirs;
}

QString DesktopEntryIndex::entryId(const QString &relativePath)
{
    // "kde/konsole.desktop" becomes "kde-konsole"; 8 is the length of ".desktop".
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
            // Two files in one folder can share an id as well: a/b.desktop and a-b.desktop both
            // give "a-b", and the one the iterator reaches first is taken.
            if (seen.contains(id.toLower()))
                continue;
            seen.insert(id.toLower());
            visit(id, path);
        }
    }
}

std::optional<QString> DesktopEntryIndex::idForWindowClass(const QString &instance, const QString &windowClass) const
{
    return m_index->find([&](const Tables &tables) -> std::optional<QString> {
        // Four tries in order: the class, then the instance among the StartupWMClass values, then
        // the class and the instance among the ids. An instance named by a StartupWMClass thus
        // beats a class that merely equals an id.
        for (const QHash<QString, QString> *table : {&tables.byStartupWMClass, &tables.byId}) {
            for (const QString &name : {windowClass, instance}) {
                if (name.isEmpty())
                    continue;
                if (const auto found = table->constFind(name.toLower()); found != table->constEnd())
                    return *found;
            }
        }
        return std::nullopt;
    });
}

std::optional<QString> DesktopEntryIndex::pathForId(const QString &id) const
{
    return m_index->find([&](const Tables &tables) -> std::optional<QString> {
        if (const auto found = tables.pathById.constFind(id.toLower()); found != tables.pathById.constEnd())
            return *found;
        return std::nullopt;
    });
}
