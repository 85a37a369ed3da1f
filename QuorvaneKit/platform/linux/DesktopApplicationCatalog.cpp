/*
 * Reads application names and icons from the .desktop files in the application folders. A single
 * application is found by id through a DesktopEntryIndex, which gives the file's path, while the
 * full listing walks the folders itself. Both ways then parse the file afresh with readMainGroup
 * and build the result in entryFrom, so no parsed entry is kept between calls. The locale becomes
 * an ordered list of Name keys once, at construction, and a later change of locale does not reach
 * an existing catalog.
 */
#include "platform/linux/DesktopApplicationCatalog.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktopEntries, "app.quorvane.Quorvane.desktop-entries")

namespace {

// Desktop entries are small; a larger file is not read.
constexpr qint64 maxEntryBytes = 256 * 1024;
constexpr qsizetype maxIdLength = 255;

// The string escapes of the desktop-entry format.
QString unescape(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash in last place has nothing to escape and is kept. The test also keeps the ++i
        // below inside the string.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's': result += u' '; break;
        case 'n': result += u'\n'; break;
        case 't': result += u'\t'; break;
        case 'r': result += u'\r'; break;
        case '\\': result += u'\\'; break;
        // An unknown escape keeps its backslash: "\;" comes out as "\;".
        default: result += u'\\'; result += value.at(i); break;
        }
    }
    return result;
}

// The keys of the main group; the first occurrence of a key counts.
QHash<QString, QString> readMainGroup(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // Either failure gives an empty hash, which entryFrom turns into an entry without names or
    // icon.
    if (file.size() > maxEntryBytes || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDesktopEntries) << "Cannot read the desktop entry" << path;
        return keys;
    }
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Any other group header ends the main group, so the Name of an action's group is not
            // taken for the application's.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || line.startsWith(u'#') || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimming comes before unescaping, so a space written as "\s" at the edge of a value
        // survives.
        if (!keys.contains(key))
            keys.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

// A blank value counts as absent, but any other is returned untrimmed.
std::optional<QString> nonEmpty(const QString &value)
{
    return value.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Name[lang_COUNTRY@MODIFIER], Name[lang_COUNTRY], Name[lang@MODIFIER], Name[lang].
QStringList localizedNameKeys(const QString &locale)
{
    // The modifier is cut first because it stands last: "sr_RS.UTF-8@latin" loses "@latin", then
    // ".UTF-8", and splits into "sr" and "RS". That gives Name[sr_RS@latin], Name[sr_RS],
    // Name[sr@latin] and Name[sr].
    QString rest = locale;
    QString modifier;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        lang = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    // These locales name no language, so there are no keys and localizedName stays unset.
    // "C.UTF-8" ends here too, its encoding being cut already.
    if (lang.isEmpty() || lang == u"C" || lang == u"POSIX")
        return {};
    QStringList keys;
    const auto add = [&keys](const QString &suffix) { keys << QStringLiteral("Name[%1]").arg(suffix); };
    if (!country.isEmpty() && !modifier.isEmpty())
        add(lang + u'_' + country + u'@' + modifier);
    if (!country.isEmpty())
        add(lang + u'_' + country);
    if (!modifier.isEmpty())
        add(lang + u'@' + modifier);
    add(lang);
    return keys;
}

} // namespace

DesktopApplicationCatalog::DesktopApplicationCatalog()
    : DesktopApplicationCatalog(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
                                currentMessagesLocale())
{
}

// Members are initialised in the order of their declaration, so m_dirs must be declared before
// m_index; otherwise it would copy a list already moved from.
DesktopApplicationCatalog::DesktopApplicationCatalog(QStringList applicationDirs, QString messagesLocale)
    : m_dirs(applicationDirs), m_index(std::move(applicationDirs)), m_nameKeys(localizedNameKeys(messagesLocale))
{
}

QString DesktopApplicationCatalog::currentMessagesLocale()
{
    // The first variable that is not empty wins; one set to an empty string counts as unset.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

// Only ASCII letters, digits, ".", "_" and "-" pass, so an id can hold no slash and cannot be a
// path.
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

// None means an unusable id or no indexed file. The index leaves out Hidden entries but not
// NoDisplay ones, so this can find an application that installed() does not list.
std::optional<ApplicationEntry> DesktopApplicationCatalog::entry(const QString &identifier)
{
    if (!isDesktopFileId(identifier))
        return std::nullopt;
    const std::optional<QString> path = m_index.pathForId(identifier);
    if (!path)
        return std::nullopt;
    return entryFrom(readMainGroup(*path));
}

ApplicationEntry DesktopApplicationCatalog::entryFrom(const QHash<QString, QString> &keys) const
{
    ApplicationEntry entry;
    // m_nameKeys runs from the most to the least specific, so the first name that is not blank is
    // the best match.
    for (const QString &key : m_nameKeys) {
        if (const std::optional<QString> name = nonEmpty(keys.value(key))) {
            entry.localizedName = name;
            break;
        }
    }
    entry.name = nonEmpty(keys.value(QStringLiteral("Name")));
    entry.icon = keys.value(QStringLiteral("Icon")).trimmed();
    return entry;
}

QList<InstalledApplication> DesktopApplicationCatalog::installed() const
{
    QList<InstalledApplication> result;
    QSet<QString> seen; // lower-case ids, as lookups compare them
    for (const QString &dir : m_dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = DesktopEntryIndex::entryId(QDir(dir).relativeFilePath(path));
            if (!isDesktopFileId(id) || seen.contains(id.toLower()))
                continue;
            // An entry earlier in the search order hides later ones, also when it is
            // itself hidden.
            seen.insert(id.toLower());
            const QHash<QString, QString> keys = readMainGroup(path);
            // An entry without a Type reads as an empty string here and is left out.
            if (keys.value(QStringLiteral("Type")) != u"Application" || keys.value(QStringLiteral("Hidden")) == u"true"
                || keys.value(QStringLiteral("NoDisplay")) == u"true")
                continue;
            result.append({id, entryFrom(keys)});
        }
    }
    return result;
}
