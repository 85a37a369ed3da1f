#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The keys of one desktop entry's main group ("[Desktop Entry]"), as the desktop-entry
// specification writes them. Lines outside that group, comments and lines without a key
// are skipped; of a key written twice the first counts. A file that cannot be read, or
// is larger than any desktop entry, reads as one without keys.
class DesktopEntryFile
{
public:
    explicit DesktopEntryFile(const QString &path);

    // The value as written, escapes and all (for Exec, whose quoting is read on top).
    std::optional<QString> raw(const QString &key) const;
    // A string value with its escapes undone: \s \n \t \r \\ and \; (an unknown escape
    // stays as written). Empty when the key is missing.
    QString string(const QString &key) const;
    // The value for the user's language: Key[lang_COUNTRY@MODIFIER], Key[lang_COUNTRY],
    // Key[lang@MODIFIER], Key[lang] in that order, from `messagesLocale` in the POSIX
    // form lang_COUNTRY.ENCODING@MODIFIER; blank values do not count. None without one
    // (then the untranslated Key is the caller's to take).
    std::optional<QString> localeString(const QString &key, const QString &messagesLocale) const;
    bool boolean(const QString &key) const { return raw(key) == u"true"; }

    // Removed by the user or the system (Hidden), or kept out of menus (NoDisplay).
    bool isHidden() const { return boolean(QStringLiteral("Hidden")); }
    bool isNoDisplay() const { return boolean(QStringLiteral("NoDisplay")); }

private:
    QHash<QString, QString> m_keys;
};
