/*
 * Creates folders and files with owner-only modes through POSIX calls. createPrivateFolder()
 * collects the missing ancestors and makes them from the outermost inwards, while
 * makePrivateFile() opens the file and checks and changes the mode on that descriptor. Failed
 * calls leave through throwPathError() with the errno value and the path.
 */
#include "storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void throwPathError(int error, const char *what, const QString &path)
{
    throw std::system_error(error, std::generic_category(), what + QFile::encodeName(path).toStdString());
}

} // namespace

void createPrivateFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    // For /a/b/c with only /a present, this prepends /a/b/c and then /a/b, so parents come first,
    // as mkdir needs. The inner test ends the walk at a path that is its own parent.
    for (QString f = absolute; !QFileInfo(f).exists(); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (f == QFileInfo(f).path())
            break;
    }
    for (const QString &f : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(f);
        // EEXIST is accepted because another process may have made the folder since the existence
        // check.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throwPathError(errno, "cannot create the folder ", f);
        // mkdir honours the umask, which may only remove bits; say 0700 exactly.
        if (::chmod(native.constData(), 0700) != 0)
            throwPathError(errno, "cannot set the permissions of ", f);
    }
    if (!QFileInfo(absolute).isDir())
        throwPathError(ENOTDIR, "not a folder: ", absolute);
}

void makePrivateFile(const QString &file, bool create)
{
    const QByteArray native = QFile::encodeName(file);
    const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(native.constData(), flags, 0600);
    if (fd < 0) {
        if (errno == ENOENT && !create)
            return;
        throwPathError(errno, "cannot open ", file);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throwPathError(error, "cannot read the permissions of ", file);
    }
    // Only ever take bits away: a file the user made read-only stays so.
    const mode_t mode = info.st_mode & 07777;
    // 0644 becomes 0600 and 0400 stays 0400, which the last check then reports as read-only;
    // execute and set-id bits go too.
    const mode_t narrowed = mode & 0600;
    const bool ok = narrowed == mode || ::fchmod(fd, narrowed) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok)
        throwPathError(error, "cannot set the permissions of ", file);
    if (!(narrowed & S_IWUSR))
        throwPathError(EACCES, "read-only: ", file);
}
