#pragma once

#include "migration/MigrationFileManager.h"

#include <QStringList>

#include <optional>

// The real file manager over a test's temporary folder, with every call recorded and
// a move that can be made to fail.
class FakeMigrationFileManager final : public MigrationFileManager
{
public:
    std::optional<int> moveError; // errno a move answers instead of moving
    mutable QStringList calls;

    bool fileExists(const QString &path) const override
    {
        calls.append(QStringLiteral("exists ") + path);
        return MigrationFileManager::fileExists(path);
    }

    int moveItem(const QString &from, const QString &to) const override
    {
        calls.append(QStringLiteral("move ") + from);
        return moveError ? *moveError : MigrationFileManager::moveItem(from, to);
    }
};
