/*
 * Answers name and icon requests from memory and fetches unknown identifiers in batches on a
 * worker thread. A miss joins the pending set and, if no lookup is under way, queues one on the
 * event loop. The worker fills a map of answers, which a continuation on this object's thread
 * stores before it emits the change signal. Only final answers enter the name and icon caches, so
 * a provisional reply is not kept there. The maps are not touched by the worker and need no lock.
 */
#include "display/SourceAppLookup.h"

#include "display/SourceAppName.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

QIcon SourceAppLookup::entryIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    // A theme name must contain no slash and exist in the theme; otherwise the null icon makes
    // icon() use the fallback.
    if (icon.contains(u'/') || !QIcon::hasThemeIcon(icon))
        return {};
    return QIcon::fromTheme(icon);
}

SourceAppLookup::SourceAppLookup(std::unique_ptr<ApplicationCatalog> catalog, QObject *parent)
    : QObject(parent), m_catalog(std::move(catalog))
{
}

SourceAppLookup::~SourceAppLookup() = default;

SourceAppLookup &SourceAppLookup::shared()
{
    static SourceAppLookup lookup(nullptr);
    return lookup;
}

void SourceAppLookup::setSharedCatalog(std::unique_ptr<ApplicationCatalog> catalog)
{
    shared().m_catalog = std::move(catalog);
}

QIcon SourceAppLookup::fallbackIcon()
{
    static const QIcon icon = entryIcon(QStringLiteral("application-x-executable"));
    return icon;
}

bool SourceAppLookup::isKnown(const QString &identifier)
{
    if (m_entries.contains(identifier))
        return true;
    if (!m_pending.contains(identifier)) {
        m_pending.insert(identifier);
        // Asked for while a view paints: looked up once the painting is over, all at once.
        if (!m_lookingUp) {
            m_lookingUp = true;
            QMetaObject::invokeMethod(this, &SourceAppLookup::lookUpPending, Qt::QueuedConnection);
        }
    }
    return false;
}

void SourceAppLookup::lookUpPending()
{
    const QStringList identifiers(m_pending.cbegin(), m_pending.cend());
    // Emptied before the worker starts, so whatever is asked for meanwhile collects for the next
    // batch.
    m_pending.clear();
    using Answers = QHash<QString, std::optional<ApplicationEntry>>;
    // QPromise cannot be copied; the shared pointer lets the worker's lambda hold it.
    auto promise = std::make_shared<QPromise<Answers>>();
    promise->start();
    // With this as context, the continuation runs on this object's thread and is dropped if the
    // object is destroyed first.
    promise->future().then(this, [this](const Answers &answers) {
        m_entries.insert(answers);
        // The flag stays set while another batch follows, so isKnown() does not queue a lookup
        // beside it.
        if (m_pending.isEmpty())
            m_lookingUp = false;
        else
            lookUpPending();
        emit applicationsChanged();
    });
    // One lookup at a time: the catalog keeps its index to itself.
    QThreadPool::globalInstance()->start([promise, catalog = m_catalog, identifiers] {
        Answers answers;
        for (const QString &identifier : identifiers)
            answers.insert(identifier, catalog ? catalog->entry(identifier) : std::nullopt);
        promise->addResult(answers);
        promise->finish();
    });
}

std::optional<QString> SourceAppLookup::name(const std::optional<QString> &identifier)
{
    if (!identifier)
        return std::nullopt;
    if (const auto cached = m_names.constFind(*identifier); cached != m_names.constEnd())
        return *cached;
    if (!isKnown(*identifier))
        return *identifier;
    QString name = *identifier;
    // An empty entry is an answer too: no application was found, and the identifier is cached as
    // its own name.
    if (const std::optional<ApplicationEntry> &entry = m_entries.value(*identifier))
        name = SourceAppName::choose(entry->localizedName, entry->name, std::nullopt, *identifier);
    m_names.insert(*identifier, name);
    return name;
}

QIcon SourceAppLookup::icon(const std::optional<QString> &identifier)
{
    if (!identifier)
        return fallbackIcon();
    if (const auto cached = m_icons.constFind(*identifier); cached != m_icons.constEnd())
        return *cached;
    if (!isKnown(*identifier))
        return fallbackIcon();
    QIcon icon;
    if (const std::optional<ApplicationEntry> &entry = m_entries.value(*identifier))
        icon = entryIcon(entry->icon);
    if (icon.isNull())
        icon = fallbackIcon();
    m_icons.insert(*identifier, icon);
    return icon;
}

std::optional<QString> sourceAppName(const std::optional<QString> &identifier)
{
    return SourceAppLookup::shared().name(identifier);
}

QIcon sourceAppIcon(const std::optional<QString> &identifier)
{
    return SourceAppLookup::shared().icon(identifier);
}
