/*
 * Looks up installed applications by desktop file id and lists those meant to be shown. Both
 * entry() and installed() check the id, read the desktop file and build the result through
 * entryFrom(), using the index and message locale fixed at construction.
 */
#include "linux/DesktopApplicationCatalog.h"

#include <QLocale>

namespace {

constexpr qsizetype maxIdLength = 255;

// Blank text counts as missing, but other text is returned untrimmed.
std::optional<QString> nonEmpty(const QString &value)
{
    return value.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

DesktopApplicationCatalog::DesktopApplicationCatalog(DesktopEntryIndex index)
    : DesktopApplicationCatalog(std::move(index), currentMessagesLocale())
{
}

DesktopApplicationCatalog::DesktopApplicationCatalog(DesktopEntryIndex index, QString messagesLocale)
    : m_index(std::move(index)), m_messagesLocale(std::move(messagesLocale))
{
}

DesktopApplicationCatalog::DesktopApplicationCatalog(QStringList applicationDirs, QString messagesLocale)
    : DesktopApplicationCatalog(DesktopEntryIndex(std::move(applicationDirs)), std::move(messagesLocale))
{
}

// The first non-empty variable wins, so LC_ALL overrides the others and an empty one counts as
// unset. The value keeps any encoding suffix, as in "de_DE.UTF-8".
QString DesktopApplicationCatalog::currentMessagesLocale()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

// Allows ASCII letters, digits, ".", "_" and "-" only. With no slash and no leading dot, an id
// cannot climb to another directory.
bool DesktopApplicationCatalog::isDesktopFileId(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.size() > maxIdLength || identifier.startsWith(u'.')
        || identifier.startsWith(u'-'))
        return false;
    for (QChar c : identifier) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                             || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<ApplicationEntry> DesktopApplicationCatalog::entry(const QString &identifier)
{
    // Checked before the index sees the id, so malformed identifiers end as an unknown
    // application.
    if (!isDesktopFileId(identifier))
        return std::nullopt;
    const std::optional<QString> path = m_index.pathForId(identifier);
    if (!path)
        return std::nullopt;
    return entryFrom(DesktopEntryFile(*path));
}

ApplicationEntry DesktopApplicationCatalog::entryFrom(const DesktopEntryFile &file) const
{
    ApplicationEntry entry;
    entry.localizedName = file.localeString(QStringLiteral("Name"), m_messagesLocale);
    // Holds the unlocalized name beside the localized one, so callers can use either.
    entry.name = nonEmpty(file.string(QStringLiteral("Name")));
    entry.icon = file.string(QStringLiteral("Icon")).trimmed();
    return entry;
}

QList<InstalledApplication> DesktopApplicationCatalog::installed() const
{
    QList<InstalledApplication> result;
    DesktopEntryIndex::forEachEntry(m_index.applicationDirs(), [&](const QString &id, const QString &path) {
        if (!isDesktopFileId(id))
            return;
        const DesktopEntryFile file(path);
        // These filters apply to the listing only; entry() does not check type, Hidden or
        // NoDisplay itself.
        if (file.string(QStringLiteral("Type")) != u"Application" || file.isHidden() || file.isNoDisplay())
            return;
        result.append({id, entryFrom(file)});
    });
    return result;
}
