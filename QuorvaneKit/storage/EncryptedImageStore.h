#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class DatabaseKeyProvider;

// Seals each copied image with AES-256-GCM into a file of its own in the "images"
// folder beside the database. A file is nonce (12) || ciphertext || tag (16).
//
// save and load throw ImageStoreError, std::system_error (file system) or
// ImageCipherError (short, damaged or foreign file). The size queries and deletes
// never throw.
class EncryptedImageStore
{
public:
    static constexpr qint64 maxImageBytes = 20971520; // 20 MiB
    static constexpr qsizetype nonceLength = 12;
    static constexpr qsizetype tagLength = 16;
    static const QString folderName; // "images"

    // Stores both; no file access.
    EncryptedImageStore(const QString &rootDirectory, const QByteArray &keyData);
    // Derives the image key from the provider's key; throws what the provider throws.
    EncryptedImageStore(const QString &rootDirectory, const DatabaseKeyProvider &keyProvider);

    QString rootDirectory() const { return m_rootDirectory; }
    QByteArray keyData() const { return m_keyData; }

    // Seals the bytes into a new file and answers its relative path "images/<uuid>.bin".
    QString save(const QByteArray &image) const;
    // The image bytes of the file at a relative path.
    QByteArray load(const QString &relativePath) const;
    // Removes one file; a bad path or a missing file is ignored.
    void deleteImage(const QString &relativePath) const noexcept;
    // deleteImage for each path, in order.
    void deleteAll(const QList<QString> &relativePaths) const noexcept;
    // Sum of the sizes of the files directly inside the images folder; 0 without it.
    qint64 totalBytes() const noexcept;
    // Size of one file, 0 when it cannot be measured.
    qint64 fileSize(const QString &relativePath) const noexcept;
    // Absolute path of a file directly inside the images folder; throws invalidPath for
    // anything else (other folders, "..", "." , empty names, symbolic links).
    QString resolve(const QString &relativePath) const;

    // HKDF-SHA256 of the database key; the same key always gives the same image key.
    static QByteArray deriveImageKey(const QByteArray &databaseKey);

private:
    QString imagesDirectory() const;

    QString m_rootDirectory;
    QByteArray m_keyData;
};
