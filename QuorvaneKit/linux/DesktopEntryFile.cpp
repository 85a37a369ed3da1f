/*
 * Reads a desktop entry's main group into a hash once, in the constructor, and answers lookups
 * from that hash. Values are stored as written and unescaped on the way out by string(), so raw()
 * can still give the original text. localeString() asks string() for one bracketed key after
 * another until a value is not blank.
 */
#include "linux/DesktopEntryFile.h"

#include <QFile>
#include <QStringList>

namespace {

// Desktop entries are small; a larger file is not read.
constexpr qint64 maxEntryBytes = 256 * 1024;

QString unescape(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept; the same test keeps
        // value.at(++i) below in range.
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
        case ';': result += u';'; break;
        default: result += u'\\'; result += value.at(i); break;
        }
    }
    return result;
}

// lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang; none for C and POSIX.
QStringList localeVariants(const QString &locale)
{
    // The modifier is cut before the encoding, as it stands behind it: sr_RS.UTF-8@latin leaves
    // sr_RS and "latin", which gives sr_RS@latin, sr_RS, sr@latin, sr.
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
    if (lang.isEmpty() || lang == u"C" || lang == u"POSIX")
        return {};
    QStringList variants;
    if (!country.isEmpty() && !modifier.isEmpty())
        variants << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        variants << lang + u'_' + country;
    if (!modifier.isEmpty())
        variants << lang + u'@' + modifier;
    variants << lang;
    return variants;
}

} // namespace

DesktopEntryFile::DesktopEntryFile(const QString &path)
{
    QFile file(path);
    if (file.size() > maxEntryBytes || !file.open(QIODevice::ReadOnly))
        return;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // The position is -1 without a "=" and 0 with an empty key; neither makes an entry.
        if (!inMainGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first "=" splits the line, so Exec=env A=b keeps the value "env A=b".
        if (!m_keys.contains(key))
            m_keys.insert(key, line.mid(equals + 1).trimmed());
    }
}

std::optional<QString> DesktopEntryFile::raw(const QString &key) const
{
    if (const auto found = m_keys.constFind(key); found != m_keys.constEnd())
        return *found;
    return std::nullopt;
}

QString DesktopEntryFile::string(const QString &key) const
{
    return unescape(m_keys.value(key));
}

std::optional<QString> DesktopEntryFile::localeString(const QString &key, const QString &messagesLocale) const
{
    for (const QString &variant : localeVariants(messagesLocale)) {
        const QString value = string(key + u'[' + variant + u']');
        // Tested after unescaping, so a value of nothing but \s is blank too and the next variant
        // gets its turn.
        if (!value.trimmed().isEmpty())
            return value;
    }
    return std::nullopt;
}
