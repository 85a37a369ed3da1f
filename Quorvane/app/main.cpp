#include "app/AppDelegate.h"
#include "app/AppLogging.h"
#include "app/CommandLine.h"
#include "app/HistoryFailureAlert.h"
#include "app/PrivateMemory.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "migration/LegacyMigration.h"
#include "records/ImageDecodeLimit.h"
#include "linux/SystemMigrationDefaults.h"
#include "linux/X11Display.h"
#include "settings/VersionText.h"

#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char *argv[])
{
    // Answered before anything else: without a display, and whether a copy runs or not.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.request) {
    case CommandLine::Request::run:
        break;
    case CommandLine::Request::help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Request::version:
        std::printf("%s\n", qPrintable(versionText()));
        return 0;
    case CommandLine::Request::refused:
        std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n",
                     qPrintable(commandLine.problem));
        return 2;
    }

    // Before anything reads the key or a clip.
    keepMemoryPrivate();
    // The session log gets what a user or an administrator needs; QT_LOGGING_RULES
    // (for one, "app.quorvane.*.debug=true") overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.debug=false"));
    // Wayland sessions run the program through XWayland: clipboard capture, key grabs
    // and pasting need X11. An explicit platform choice (tests, offscreen) stays.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt aborts when its display does not answer: say what is wrong instead.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        if (const std::optional<QString> problem = X11Display::problem(qgetenv("DISPLAY"))) {
            qCCritical(quorvaneAppLog, "%s; start it inside a graphical session.", qPrintable(*problem));
            return 2;
        }
    }

    // Before any thread reads an image: the readers' limit is set once, here.
    ImageDecodeLimit::applyToReaders();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    // No display name: Qt would append it to every window and dialog title.
    // The one application id of the menu entry, the autostart entry and the icon.
    QApplication::setDesktopFileName(QStringLiteral("app.quorvane.Quorvane"));
    // A tray program: closing the settings window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the store is opened, so two starts never migrate or capture side by side;
    // beside the history, wherever it is before the former-name migration.
    SingleInstance instance(
        LegacyMigration::historyFolder(LegacyMigration::defaultSupportDirectory(), SystemMigrationDefaults()));
    const SingleInstance::Result instanceResult = instance.acquire();

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [](int) {
        // A modal alert (the store failure) runs its own loop, which exit() does not end.
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        // Not quit(): that asks every window to close, and the walkthrough answers a
        // close with a question.
        QCoreApplication::exit(0);
    });

    switch (instanceResult) {
    case SingleInstance::Result::primary:
        break;
    case SingleInstance::Result::handedOver:
        qCInfo(quorvaneAppLog, "already running; asked the running copy to show itself.");
        return 0;
    case SingleInstance::Result::unreachable:
        qCCritical(quorvaneAppLog,
                   "already running for this history, but the running copy could not be asked to show itself "
                   "(%s). This start records nothing and quits.",
                   qPrintable(instance.problem()));
        return 1;
    case SingleInstance::Result::failed:
        // Nothing is opened or changed: a history whose folder cannot be written cannot
        // be recorded into.
        HistoryFailureAlert::show(instance.problem());
        return 1;
    }

    AppDelegate delegate(quitSignals);
    delegate.reachHistoryThrough([&instance](const QString &folder) { return instance.reach(folder); });
    // The desktop session is ending: quit cleanly rather than be killed.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) { QCoreApplication::exit(0); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::terminate);
    // Another start of the program (or a desktop shortcut bound to it) asks for the panel.
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, &AppDelegate::showPanel);

    if (!delegate.launch())
        return delegate.exitCode();
    const int code = app.exec();
    delegate.terminate();
    return code;
}
