#pragma once

// Read-only test data made elsewhere. The folder is the one the build found (the
// nearest shared/fixtures above the source tree, or QUORVANE_FIXTURES_DIR given to
// CMake), so a suite run by hand finds it as CTest does; the environment variable
// QUORVANE_FIXTURES overrides it. A clone without the fixtures skips the test
// functions that read one, each saying so on one line; QUORVANE_REQUIRE_FIXTURES (set
// by .ci/run) makes a missing fixture fail them instead.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

inline QString fixtureFolder()
{
    if (qEnvironmentVariableIsSet("QUORVANE_FIXTURES"))
        return qEnvironmentVariable("QUORVANE_FIXTURES");
    return QStringLiteral(QUORVANE_FIXTURES_DIR);
}

inline QString fixturePath(const QString &name)
{
    return QDir(fixtureFolder()).filePath(name);
}

// Why a fixture cannot be read, for QVERIFY2(fixtureExists(...), ...).
inline QString missingFixtureMessage(const QString &name)
{
    const QString folder = fixtureFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QStringLiteral("no fixture folder (\"%1\"): configure with -DQUORVANE_FIXTURES_DIR=<folder> "
                              "or set QUORVANE_FIXTURES")
            .arg(folder);
    return QStringLiteral("the fixture %1 is missing from %2").arg(name, folder);
}

inline bool fixtureExists(const QString &name)
{
    return QFileInfo(fixturePath(name)).exists();
}

// The fixture `name` is there, or the test function ends here: skipped, or failed
// where fixtures are required.
#define QUORVANE_REQUIRE_FIXTURE(name)                                                   \
    do {                                                                                 \
        if (!fixtureExists(name)) {                                                      \
            if (qEnvironmentVariableIsSet("QUORVANE_REQUIRE_FIXTURES"))                  \
                QFAIL(qPrintable(missingFixtureMessage(name)));                          \
            QSKIP(qPrintable(missingFixtureMessage(name) + QStringLiteral(" (not checked)"))); \
        }                                                                                \
    } while (false)
