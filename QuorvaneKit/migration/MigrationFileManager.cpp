#include "migration/MigrationFileManager.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

bool MigrationFileManager::fileExists(const QString &path) const
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

int MigrationFileManager::moveItem(const QString &from, const QString &to) const
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing. A plain rename would silently
    // replace an empty folder at the target, so refuse whenever anything is there.
    if (fileExists(to))
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}
