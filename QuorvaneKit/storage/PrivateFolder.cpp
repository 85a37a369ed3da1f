#include "storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

[[noreturn]] void throwFolderError(int error, const char *what, const QString &folder)
{
    throw std::system_error(error, std::generic_category(), what + QFile::encodeName(folder).toStdString());
}

} // namespace

void createPrivateFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    for (QString f = absolute; !QFileInfo(f).exists(); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (f == QFileInfo(f).path())
            break;
    }
    for (const QString &f : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(f);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throwFolderError(errno, "cannot create the folder ", f);
        // mkdir honours the umask, which may only remove bits; say 0700 exactly.
        if (::chmod(native.constData(), 0700) != 0)
            throwFolderError(errno, "cannot set the permissions of ", f);
    }
    if (!QFileInfo(absolute).isDir())
        throwFolderError(ENOTDIR, "not a folder: ", absolute);
}
