#pragma once

// Read-only test data made elsewhere. The folder is the one the build found (the
// nearest shared/fixtures above the source tree, or QUORVANE_FIXTURES_DIR given to
// CMake), so a suite run by hand finds it as CTest does; the environment variable
// QUORVANE_FIXTURES overrides it.

#include <QDir>
#include <QFileInfo>
#include <QString>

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
