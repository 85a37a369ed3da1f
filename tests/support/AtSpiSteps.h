#pragma once

// Runs tests/support/atspi_steps.py against a program (this test program by default)
// over the desktop's accessibility bus, as a screen reader would, while this program's
// event loop answers its calls. The program must have set QT_LINUX_ACCESSIBILITY_ALWAYS_ON
// before its QApplication was made.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace AtSpiSteps {

// Whether the script and pyatspi are there to run.
inline bool available()
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) == 0;
}

// True when every step passed against the program named `application`; `output` holds
// what the script said.
inline bool run(const QString &application, const QStringList &steps, QString *output)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(QUORVANE_ATSPI_STEPS), application} + steps);
    // The script's calls are answered by this event loop: never block it.
    const bool ended = QTest::qWaitFor([&] { return script.state() == QProcess::NotRunning; }, 240000);
    *output = QString::fromUtf8(script.readAll());
    if (!ended) {
        script.kill();
        script.waitForFinished();
    }
    return ended && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The same against this test program.
inline bool run(const QStringList &steps, QString *output)
{
    return run(QCoreApplication::applicationName(), steps, output);
}

} // namespace AtSpiSteps
