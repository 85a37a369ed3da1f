/*
 * Reads the arguments in one pass from left to right, ending early at a help option or the first
 * refusal. Options meant for Qt are looked up in two name tables and skipped, with their value
 * where they take one. When nothing else was asked, the request keeps its default, run.
 */
#include "app/CommandLine.h"

#include <QSet>

namespace {

// The options Qt's application objects read themselves, with a value and without.
const QSet<QString> &qtOptionsWithValue()
{
    static const QSet<QString> options = {
        QStringLiteral("platform"),       QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),         QStringLiteral("qmljsdebugger"),      QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),    QStringLiteral("qwindowtitle"),       QStringLiteral("session"),
        QStringLiteral("display"),        QStringLiteral("geometry"),           QStringLiteral("style"),
        QStringLiteral("stylesheet"),
    };
    return options;
}

const QSet<QString> &qtFlags()
{
    static const QSet<QString> flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                        QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};
    return flags;
}

CommandLine refused(const QString &problem)
{
    return {CommandLine::Request::refused, problem};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"-h" || argument == u"--help")
            return {Request::help, {}};
        if (argument == u"-v" || argument == u"--version") {
            // Scanning goes on after this, so a later help option or bad argument wins: "-v -h"
            // yields help and "-v foo" is refused.
            line.request = Request::version;
            continue;
        }
        if (!argument.startsWith(u'-') || argument == u"-" || argument == u"--")
            return refused(QStringLiteral("unexpected argument '%1'").arg(argument));
        // Qt reads "-name" and "--name" alike, a value after "=" or as the next argument.
        QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
        // Noted before the next line cuts the name at "=": "--platform=xcb" becomes "platform",
        // with its value already present.
        const bool hasValue = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        if (qtOptionsWithValue().contains(name)) {
            // Steps over the value too: for "-platform xcb" the index moves to "xcb", which would
            // otherwise be refused as unexpected. As the last argument, "-platform" has no value
            // left and is refused.
            if (!hasValue && ++i >= arguments.size())
                return refused(QStringLiteral("option '%1' needs a value").arg(argument));
            continue;
        }
        // A flag given a value, such as "--sync=1", falls through to the refusal below.
        if (qtFlags().contains(name) && !hasValue)
            continue;
        return refused(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return line;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: quorvane [OPTION]\n"
        "Keep an encrypted history of what you copy, catching secrets before they are stored.\n"
        "Started while it runs, it asks the running copy to show its panel and exits.\n"
        "\n"
        "  -h, --help     print this help and exit\n"
        "  -v, --version  print the version and exit\n"
        "\n"
        "See quorvane(1) for more.\n");
}
