/*
 * Writes, reads and removes the desktop entry that starts the program at login. registerItem
 * builds the text with execValue and stringValue; status reads it back through DesktopEntryFile
 * and execArguments and compares the command's program with m_executable. Nothing is cached, so
 * status tells what the file says at each call. A failure to create, write or remove is thrown as
 * LoginItemError.
 */
#include "linux/XdgAutostartLoginItem.h"

#include "linux/DesktopEntryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Named by the application id, as the menu entry and the icon are.
const QString entryName = QStringLiteral("app.quorvane.Quorvane.desktop");

// canonicalFilePath follows links but is empty for a path that does not exist. The absolute path
// then stands in, so a missing program can still be compared.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString folder, QString executable)
    : m_folder(std::move(folder)), m_executable(std::move(executable))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    if (m_executable.isEmpty())
        m_executable = QCoreApplication::applicationFilePath();
}

QString XdgAutostartLoginItem::entryPath() const
{
    return QDir(m_folder).filePath(entryName);
}

// Three layers in a fixed order: Exec quoting, then percent doubling, then string escapes. The
// path /opt/50%/a$b becomes /opt/50%/a\$b in the loop, then /opt/50%%/a\$b, then /opt/50%%/a\\$b,
// and is put in double quotes. The last replacement must come after the loop, because it also
// doubles the backslashes the loop added; a backslash in the path itself ends up as four.
QString XdgAutostartLoginItem::execValue(const QString &program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A literal % is written %% in Exec; a backslash of the quoting is itself escaped
    // in a string value.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One layer only, without quotes or percent doubling, because TryExec holds a plain path and not a
// command line.
QString XdgAutostartLoginItem::stringValue(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QStringList XdgAutostartLoginItem::execArguments(const QString &value)
{
    // Undo the string-value escapes first, then the Exec quoting.
    QString raw;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Both characters of the pair are consumed, so four backslashes become two, which the
        // quoting below reads as one.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\\')) {
            raw += QLatin1Char('\\');
            ++i;
        } else {
            raw += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the argument.
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                current += raw[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set by the quote itself, so that an empty pair of quotes still counts as an
            // argument.
            hasArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // A run of blanks adds no empty arguments, since hasArgument is cleared after the
            // first.
            if (hasArgument)
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // A quote that is never closed makes the whole value malformed, and no part of it is used.
    if (inQuotes)
        return {};
    if (hasArgument)
        arguments << current;
    // Done last, as the inverse of execValue: "/opt/50%%/a\\$b" has become /opt/50%%/a$b by now
    // and ends as /opt/50%/a$b.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    if (!QFileInfo::exists(entryPath()))
        return Status::notRegistered;
    const DesktopEntryFile entry(entryPath());
    // An entry without the X-GNOME-Autostart-enabled key is not switched off; only the exact text
    // false does that.
    if (entry.isHidden() || entry.raw(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false")
        return Status::notRegistered;
    // Exec's quoting is read on top of the string escapes, which execArguments undoes.
    const QStringList arguments = execArguments(entry.raw(QStringLiteral("Exec")).value_or(QString()));
    // A bare program name is refused first, because canonical would resolve it against the current
    // folder. Both sides are made canonical, so an entry that names a link to this program still
    // matches.
    if (arguments.isEmpty() || !QFileInfo(arguments.first()).isAbsolute()
        || canonical(arguments.first()) != canonical(m_executable))
        return Status::notRegistered;
    return Status::enabled;
}

void XdgAutostartLoginItem::registerItem()
{
    if (!QDir().mkpath(m_folder))
        throw LoginItemError(QCoreApplication::translate("LoginItem", "Cannot create the folder %1.").arg(m_folder));
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
    // earlier entry as it was. commit also fails after a failed write, which is why the result of
    // write is not looked at.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        throw LoginItemError(file.errorString());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quorvane\n"
                                        "Comment=Clipboard history that guards your secrets\n"
                                        "Exec=%1\n"
                                        "TryExec=%2\n"
                                        "Icon=app.quorvane.Quorvane\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execValue(m_executable), stringValue(m_executable));
    file.write(text.toUtf8());
    if (!file.commit())
        throw LoginItemError(file.errorString());
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // An entry that is already gone counts as removed.
    if (file.exists() && !file.remove())
        throw LoginItemError(file.errorString());
}
