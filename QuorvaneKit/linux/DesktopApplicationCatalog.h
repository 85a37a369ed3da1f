#pragma once

#include "platform/ApplicationCatalog.h"
#include "linux/DesktopEntryFile.h"
#include "linux/DesktopEntryIndex.h"

#include <QStringList>

// Applications from the desktop entries in the XDG applications folders. Identifiers
// come from window properties that any program can set, so only desktop-file-id
// characters are accepted and only entries found in those folders are read.
class DesktopApplicationCatalog : public ApplicationCatalog
{
public:
    // The entries of `index` (the XDG applications folders by default) and the user's
    // message locale.
    explicit DesktopApplicationCatalog(DesktopEntryIndex index = DesktopEntryIndex());
    // `messagesLocale` in the POSIX form lang_COUNTRY.ENCODING@MODIFIER.
    DesktopApplicationCatalog(DesktopEntryIndex index, QString messagesLocale);
    DesktopApplicationCatalog(QStringList applicationDirs, QString messagesLocale);

    std::optional<ApplicationEntry> entry(const QString &identifier) override;
    // Entries of type Application that are neither hidden nor kept out of menus and
    // whose id is a desktop-file id; for an id found twice, the earlier folder wins.
    QList<InstalledApplication> installed() const override;

    // Letters, digits, ".", "_" and "-", not starting with "." or "-"; at most 255.
    static bool isDesktopFileId(const QString &identifier);
    // LC_ALL, else LC_MESSAGES, else LANG, else the system locale's name.
    static QString currentMessagesLocale();

private:
    ApplicationEntry entryFrom(const DesktopEntryFile &file) const;

    DesktopEntryIndex m_index;
    QString m_messagesLocale;
};
