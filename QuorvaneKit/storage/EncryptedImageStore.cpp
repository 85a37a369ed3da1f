/*
 * Keeps each image as its own AES-256-GCM encrypted file in one folder and hands out relative
 * paths to refer to them. save seals the bytes and moves a finished file into place; load reads a
 * file back and returns its content only if the tag verifies. Paths coming in from callers pass
 * through resolve, which accepts nothing but a name directly inside the folder. Loading and saving
 * throw on failure, while deleting and measuring are noexcept and pass over what they cannot
 * reach.
 */
#include "storage/EncryptedImageStore.h"

#include "storage/DatabaseKeyProvider.h"
#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

const QString EncryptedImageStore::folderName = QStringLiteral("images");

namespace {

// Both strings feed the key derivation. Changing a single character yields another key, and files
// sealed under the old one no longer open.
constexpr char imageKeySalt[] = "Tarnwick.pixel-vault.k07";
constexpr char imageKeyInfo[] = "aes-256-gcm";
constexpr int keyLength = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void throwFileError(int error, const QString &what)
{
    throw std::system_error(error, std::generic_category(), what.toStdString());
}

// Owns one descriptor and closes it at the end of the scope, also when an exception passes. A
// negative number, as a failed open returns, is kept but not closed.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { if (m_fd >= 0) ::close(m_fd); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Gives up ownership, so the caller can close the descriptor itself and look at the result.
    int release() { int fd = m_fd; m_fd = -1; return fd; }
private:
    int m_fd;
};

// The result is laid out as nonce, ciphertext, tag. GCM does not pad, so the ciphertext is as long
// as `plain`, and an empty image still yields a nonce and a tag.
QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    if (key.size() != keyLength)
        throw ImageCipherError{ImageCipherError::Case::incorrectParameterSize};
    QByteArray sealed(EncryptedImageStore::nonceLength + plain.size() + EncryptedImageStore::tagLength, '\0');
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // Each call draws a new nonce straight into the front of the buffer. Using one twice with the
    // same key would break GCM's protection, so it must never be fixed or derived from the image.
    if (RAND_bytes(out, int(EncryptedImageStore::nonceLength)) != 1)
        throw ImageCipherError{ImageCipherError::Case::failure};

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    unsigned char *cipherText = out + EncryptedImageStore::nonceLength;
    // The order matters: the tag exists only after EVP_EncryptFinal_ex. No IV length is set, so
    // OpenSSL takes its GCM default of 12 bytes from `out`, and `nonceLength` has to agree with
    // that.
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()), out) != 1
        || EVP_EncryptUpdate(ctx.get(), cipherText, &written,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), cipherText + written, &finalWritten) != 1
        || written + finalWritten != plain.size()
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(EncryptedImageStore::tagLength),
                               cipherText + plain.size()) != 1)
        throw ImageCipherError{ImageCipherError::Case::failure};
    return sealed;
}

QByteArray open(const QByteArray &key, const QByteArray &sealed)
{
    const qsizetype overhead = EncryptedImageStore::nonceLength + EncryptedImageStore::tagLength;
    // Anything shorter than nonce plus tag, such as an empty file, is refused here, as `length`
    // would be negative. Exactly that size is allowed and decrypts to an empty image.
    if (key.size() != keyLength || sealed.size() < overhead)
        throw ImageCipherError{ImageCipherError::Case::incorrectParameterSize};
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype length = sealed.size() - overhead;
    const unsigned char *cipherText = in + EncryptedImageStore::nonceLength;
    // A copy, because EVP_CIPHER_CTX_ctrl takes a non-const pointer even for setting the tag.
    QByteArray tag(reinterpret_cast<const char *>(cipherText + length), EncryptedImageStore::tagLength);

    QByteArray plain(length, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    if (!ctx
        || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()), in) != 1
        || EVP_DecryptUpdate(ctx.get(), out, &written, cipherText, int(length)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(EncryptedImageStore::tagLength),
                               tag.data()) != 1)
        throw ImageCipherError{ImageCipherError::Case::failure};
    int finalWritten = 0;
    // EVP_DecryptUpdate has already filled `plain`, but only this call compares the tag. A wrong
    // key or one changed byte ends here, so `plain` must not be used before it succeeds.
    if (EVP_DecryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        throw ImageCipherError{ImageCipherError::Case::authenticationFailure};
    return plain;
}

void writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may take only part of the data: if it takes 60 of 100 bytes, the next round starts
        // at byte 60 with 40 left. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "cannot write an image file");
        }
        p += n;
        left -= n;
    }
}

} // namespace

// Takes `keyData` as the image key itself, without deriving anything. Its length is not looked at
// here; a wrong one shows as incorrectParameterSize on the first save or load.
EncryptedImageStore::EncryptedImageStore(const QString &rootDirectory, const QByteArray &keyData)
    : m_rootDirectory(rootDirectory)
    , m_keyData(keyData)
{
}

// The provider is asked once, here, and only the derived key is kept; if it throws, no store is
// created.
EncryptedImageStore::EncryptedImageStore(const QString &rootDirectory, const DatabaseKeyProvider &keyProvider)
    : m_rootDirectory(rootDirectory)
    , m_keyData(deriveImageKey(keyProvider.key()))
{
}

QString EncryptedImageStore::imagesDirectory() const
{
    // cleanPath removes a trailing slash, so "/data/" and "/data" both give "/data/images".
    return QDir::cleanPath(m_rootDirectory) + QLatin1Char('/') + folderName;
}

// HKDF with fixed salt and info always gives the same image key for the same database key, so the
// image key need not be stored.
QByteArray EncryptedImageStore::deriveImageKey(const QByteArray &databaseKey)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                 &EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // The lengths leave out the terminating NUL, which must not go into the derivation. The
    // assertion stops the build if an edit changes either length, though not if it only swaps
    // characters.
    static_assert(sizeof(imageKeySalt) - 1 == 24 && sizeof(imageKeyInfo) - 1 == 11);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char *>(databaseKey.constData()),
                                          size_t(databaseKey.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(imageKeySalt),
                                          sizeof(imageKeySalt) - 1),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(imageKeyInfo),
                                          sizeof(imageKeyInfo) - 1),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(keyLength, '\0');
    // A failed fetch leaves `kdf` and so `ctx` null, which ends up here as well. qFatal ends the
    // program, so the zero-filled buffer is never used as a key.
    if (!ctx || EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()), params) != 1)
        qFatal("HKDF-SHA256 is not available from the crypto library");
    return key;
}

QString EncryptedImageStore::resolve(const QString &relativePath) const
{
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // "images/a.bin" gives two pieces and passes. "images/../a.bin" and "images//a.bin" give three
    // and fail; the latter would pass if empty parts were skipped. A NUL is refused because the
    // system calls would end the name there.
    const bool valid = pieces.size() == 2 && pieces.at(0) == folderName && !pieces.at(1).isEmpty()
        && pieces.at(1) != QLatin1String(".") && pieces.at(1) != QLatin1String("..")
        && !pieces.at(1).contains(QChar(u'\0'));
    if (!valid)
        throw ImageStoreError::invalidPath();
    const QString path = imagesDirectory() + QLatin1Char('/') + pieces.at(1);
    // We never create links; one that is there could point anywhere.
    struct stat info;
    // A missing file passes this test, since lstat fails; it is left to the caller's own system
    // call to notice.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        throw ImageStoreError::invalidPath();
    return path;
}

QString EncryptedImageStore::save(const QByteArray &image) const
{
    if (image.size() > maxImageBytes)
        throw ImageStoreError::tooLarge(image.size());

    const QString folder = imagesDirectory();
    createPrivateFolder(folder);

    const QByteArray sealed = seal(m_keyData, image);
    if (sealed.size() != image.size() + nonceLength + tagLength)
        throw ImageStoreError::corrupted();

    // rename silently replaces an existing target, so the name has to be new for each image; a
    // random UUID provides that.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".bin");
    const QString relativePath = folderName + QLatin1Char('/') + name;
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);

    // Written under a hidden temporary name (mkostemp makes it 0600) and renamed into
    // place, so a reader never sees a partial file and a failed write leaves none.
    QByteArray temporary = QFile::encodeName(folder + QLatin1Char('/') + QLatin1Char('.') + name + QStringLiteral(".XXXXXX"));
    // mkostemp replaces the X's inside `temporary`, so rename and unlink below use the real name.
    // The file lies in the target's folder because rename cannot cross file systems, and its
    // leading dot keeps it out of totalBytes.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError(errno, QStringLiteral("cannot create an image file in %1").arg(folder));
    try {
        writeAll(fd.get(), sealed);
        // The data is flushed before the rename, so that the final name does not appear ahead of
        // the content.
        if (::fdatasync(fd.get()) != 0)
            throwFileError(errno, QStringLiteral("cannot write an image file in %1").arg(folder));
        ::fchmod(fd.get(), 0600); // a failure here does not fail the save
        // Closed by hand because close can report a late write error, which the destructor would
        // ignore. The descriptor is released first, so it is not closed twice even if this fails.
        if (::close(fd.release()) != 0)
            throwFileError(errno, QStringLiteral("cannot write an image file in %1").arg(folder));
        if (::rename(temporary.constData(), target.constData()) != 0)
            throwFileError(errno, QStringLiteral("cannot store an image file in %1").arg(folder));
    } catch (...) {
        ::unlink(temporary.constData());
        // Nothing in the block can throw once rename has succeeded, so the cleanup above removes
        // only an unfinished file. If the descriptor is still open, its owner closes it.
        throw;
    }
    return relativePath;
}

QByteArray EncryptedImageStore::load(const QString &relativePath) const
{
    const QString path = resolve(relativePath);
    // O_NOFOLLOW: a link swapped in after resolve still is not followed. O_NONBLOCK: a
    // pipe in its place must not hang the reader.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        throwFileError(errno, QStringLiteral("cannot open the image file %1").arg(relativePath));
    struct stat info;
    // Asks the open descriptor and not the path, so the file examined is the one that is read.
    if (::fstat(fd.get(), &info) != 0)
        throwFileError(errno, QStringLiteral("cannot read the image file %1").arg(relativePath));
    // Opening a directory or a pipe for reading can succeed, so the type is tested before the
    // first read.
    if (!S_ISREG(info.st_mode))
        throwFileError(EINVAL, QStringLiteral("the image file %1 is not a regular file").arg(relativePath));

    QByteArray sealed;
    // The size only reserves memory. The loop reads until read returns 0, so a file whose length
    // has changed since is still read to its end.
    sealed.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(errno, QStringLiteral("cannot read the image file %1").arg(relativePath));
        }
        if (n == 0)
            break;
        sealed.append(buffer, n);
    }
    // This is the decrypting helper above, chosen by its arguments, not the system call. Damaged
    // content therefore raises ImageCipherError, while trouble with the file itself raises
    // std::system_error.
    return open(m_keyData, sealed);
}

// The result of unlink is ignored, so deleting an image that is already gone does nothing.
void EncryptedImageStore::deleteImage(const QString &relativePath) const noexcept
{
    try {
        ::unlink(QFile::encodeName(resolve(relativePath)).constData());
    } catch (...) {
        // A bad path names nothing of ours to remove.
    }
}

void EncryptedImageStore::deleteAll(const QList<QString> &relativePaths) const noexcept
{
    // Each path is handled on its own, so a bad one does not keep the rest from being deleted.
    for (const QString &path : relativePaths)
        deleteImage(path);
}

// Adds up the files as stored, nonce and tag included. A folder that cannot be opened, for example
// before the first save, counts as 0.
qint64 EncryptedImageStore::totalBytes() const noexcept
{
    DIR *dir = ::opendir(QFile::encodeName(imagesDirectory()).constData());
    if (!dir)
        return 0;
    qint64 total = 0;
    while (const dirent *entry = ::readdir(dir)) {
        // Leaves out "." and ".." as well as the temporary files of saves still running.
        if (entry->d_name[0] == '.')
            continue;
        struct stat info;
        // The entry is looked up relative to the open folder and links are not followed. One that
        // vanishes between readdir and this call is just not counted.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            total += qint64(info.st_size);
    }
    ::closedir(dir);
    return total;
}

// Gives the sealed size, which exceeds the image by nonce and tag. An invalid path, a missing file
// and anything but a regular file all give 0, so 0 does not tell which it was.
qint64 EncryptedImageStore::fileSize(const QString &relativePath) const noexcept
{
    try {
        struct stat info;
        if (::lstat(QFile::encodeName(resolve(relativePath)).constData(), &info) == 0 && S_ISREG(info.st_mode))
            return qint64(info.st_size);
    } catch (...) {
    }
    return 0;
}
