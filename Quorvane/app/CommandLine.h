#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. The program's own options are --help and --version;
// the options Qt reads itself (-platform, -display, the -session a desktop session
// restores the program with, ...) are left to Qt. Anything else is refused.
struct CommandLine
{
    enum class Request { run, help, version, refused };

    Request request = Request::run;
    // Why it was refused, for standard error.
    QString problem;

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
};
