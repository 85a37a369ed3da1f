/*
 * Turns an application identifier into a display name or an icon, asking the catalog first and a
 * hash from then on. Names and icons are cached apart, so one identifier can reach the catalog
 * once for each. The free functions at the end share one instance.
 */
#include "shell/SourceAppLookup.h"

#include "platform/linux/DesktopApplicationCatalog.h"
#include "shell/SourceAppName.h"

#include <QDir>
#include <QFileInfo>

QIcon SourceAppLookup::entryIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    // Tested before the slash check below, which would turn every absolute path away. A missing
    // file or a folder gives an empty icon, which icon() replaces with the fallback.
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    if (icon.contains(u'/') || !QIcon::hasThemeIcon(icon))
        return {};
    return QIcon::fromTheme(icon);
}

SourceAppLookup::SourceAppLookup(std::unique_ptr<ApplicationCatalog> catalog) : m_catalog(std::move(catalog))
{
}

SourceAppLookup::~SourceAppLookup() = default;

SourceAppLookup &SourceAppLookup::shared()
{
    static SourceAppLookup lookup(std::make_unique<DesktopApplicationCatalog>());
    return lookup;
}

QIcon SourceAppLookup::fallbackIcon()
{
    static const QIcon icon = entryIcon(QStringLiteral("application-x-executable"));
    return icon;
}

std::optional<QString> SourceAppLookup::name(const std::optional<QString> &identifier)
{
    if (!identifier)
        return std::nullopt;
    if (const auto cached = m_names.constFind(*identifier); cached != m_names.constEnd())
        return *cached;
    QString name = *identifier;
    if (const std::optional<ApplicationEntry> entry = m_catalog->entry(*identifier))
        name = SourceAppName::choose(entry->localizedName, entry->name, std::nullopt, *identifier);
    // Stored for an unknown application too, where the name is the identifier, so a miss is not
    // looked up again.
    m_names.insert(*identifier, name);
    return name;
}

QIcon SourceAppLookup::icon(const std::optional<QString> &identifier)
{
    if (!identifier)
        return fallbackIcon();
    if (const auto cached = m_icons.constFind(*identifier); cached != m_icons.constEnd())
        return *cached;
    QIcon icon;
    if (const std::optional<ApplicationEntry> entry = m_catalog->entry(*identifier))
        icon = entryIcon(entry->icon);
    if (icon.isNull())
        icon = fallbackIcon();
    // The fallback is cached under the identifier as well.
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
