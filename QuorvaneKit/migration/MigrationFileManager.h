#pragma once

#include <QString>

// The file-system calls of the former-name migration. Tests override it to make a move
// fail or to count calls.
class MigrationFileManager
{
public:
    virtual ~MigrationFileManager() = default;

    // Whether anything is at `path`. A symbolic link counts as itself, whether or not
    // its target exists, so that nothing ever lands on top of it.
    virtual bool fileExists(const QString &path) const;

    // Renames `from` to `to` in one step; answers 0 or the errno of the failure. Never
    // replaces anything at `to` (EEXIST), and never copies: a folder on another file
    // system fails with EXDEV and stays where it is, and links are moved as links.
    virtual int moveItem(const QString &from, const QString &to) const;
};
