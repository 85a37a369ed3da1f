#pragma once

#include <QString>

// Creates `folder` and any missing parents with mode 0700 (owner only, whatever the
// umask); folders that already exist keep their permissions. Throws std::system_error
// when a folder cannot be made or the path is taken by something that is not a folder.
void createPrivateFolder(const QString &folder);
