#pragma once

#include "platform/ApplicationCatalog.h"

#include <QHash>
#include <QIcon>
#include <QString>

#include <memory>
#include <optional>

// Display names and icons of the applications clips were copied from, by identifier.
// Each identifier is looked up once and then served from memory for the life of the
// process (list views ask for every visible row on every rebuild); an application
// installed later shows up after a restart. Main thread.
class SourceAppLookup
{
public:
    // The side of the icon as the views draw it.
    static constexpr int iconSize = 28;

    explicit SourceAppLookup(std::unique_ptr<ApplicationCatalog> catalog);
    ~SourceAppLookup();

    // The program's lookup over the desktop entries.
    static SourceAppLookup &shared();

    // None only without an identifier; the identifier itself when no application has it.
    std::optional<QString> name(const std::optional<QString> &identifier);
    // The application's icon, else the fallback icon.
    QIcon icon(const std::optional<QString> &identifier);

    // The icon a desktop entry names: an icon-theme name or an absolute file path;
    // anything else (a relative path that could climb out of the theme folders) is none.
    static QIcon entryIcon(const QString &icon);
    // "app.dashed": the generic application icon of the icon theme, or an empty icon.
    static QIcon fallbackIcon();

private:
    std::unique_ptr<ApplicationCatalog> m_catalog;
    QHash<QString, QString> m_names;
    QHash<QString, QIcon> m_icons;
};

std::optional<QString> sourceAppName(const std::optional<QString> &identifier);
QIcon sourceAppIcon(const std::optional<QString> &identifier);
