#pragma once

#include <QString>

// Creates `folder` and any missing parents with mode 0700 (owner only, whatever the
// umask); folders that already exist keep their permissions. Throws std::system_error
// when a folder cannot be made or the path is taken by something that is not a folder.
void createPrivateFolder(const QString &folder);

// Makes `file` readable and writable by its owner only (0600): creates it empty when
// `create` is set and it is missing, and narrows the mode of one that exists (files
// left by earlier releases were 0644). A mode is never widened: a file its owner may
// not write is narrowed and reported as read-only. Throws std::system_error.
void makePrivateFile(const QString &file, bool create);
