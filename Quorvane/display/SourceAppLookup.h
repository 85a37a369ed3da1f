#pragma once

#include "platform/ApplicationCatalog.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// Display names and icons of the applications clips were copied from, by identifier.
// The catalog is read on a worker (the first look reads every desktop entry): an
// identifier not looked up yet answers with itself and the fallback icon at once, and
// applicationsChanged() follows when the answer is in. Each identifier is looked up
// once and then served from memory for the life of the process (list views ask for
// every visible row on every rebuild); an application installed later shows up after a
// restart. Main thread.
class SourceAppLookup final : public QObject
{
    Q_OBJECT

public:
    // The side of the icon as the views draw it.
    static constexpr int iconSize = 28;

    explicit SourceAppLookup(std::unique_ptr<ApplicationCatalog> catalog, QObject *parent = nullptr);
    ~SourceAppLookup() override;

    // The program's lookup, over the catalog the program hands it; until then it knows
    // no application.
    static SourceAppLookup &shared();
    // The catalog the program's lookup reads from now on: set by the program at launch,
    // before any view asks.
    static void setSharedCatalog(std::unique_ptr<ApplicationCatalog> catalog);

    // None only without an identifier; the identifier itself while it is being looked
    // up and when no application has it.
    std::optional<QString> name(const std::optional<QString> &identifier);
    // The application's icon, else (also while it is being looked up) the fallback icon.
    QIcon icon(const std::optional<QString> &identifier);

    // The icon a desktop entry names: an icon-theme name or an absolute file path;
    // anything else (a relative path that could climb out of the theme folders) is none.
    static QIcon entryIcon(const QString &icon);
    // "app.dashed": the generic application icon of the icon theme, or an empty icon.
    static QIcon fallbackIcon();

signals:
    // Answers for identifiers asked about earlier have come in: names and icons shown
    // for them may have changed.
    void applicationsChanged();

private:
    // Whether the identifier's answer is in; else asks for it.
    bool isKnown(const QString &identifier);
    void lookUpPending();

    // Shared with the lookup in flight, which may outlive this object. None: no
    // application is known.
    std::shared_ptr<ApplicationCatalog> m_catalog;
    QHash<QString, std::optional<ApplicationEntry>> m_entries;
    QSet<QString> m_pending;
    bool m_lookingUp = false;
    QHash<QString, QString> m_names;
    QHash<QString, QIcon> m_icons;
};

std::optional<QString> sourceAppName(const std::optional<QString> &identifier);
QIcon sourceAppIcon(const std::optional<QString> &identifier);
