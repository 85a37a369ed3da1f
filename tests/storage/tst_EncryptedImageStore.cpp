/*
 * Checks a store that keeps each image in its own file, sealed with AES-256-GCM. save() returns a
 * path relative to the store's root, and that path is what load(), resolve(), fileSize() and the
 * deletes take back. The tests open sealed files with OpenSSL directly, damage them byte by byte,
 * and pass in paths and links that lead outside the images folder. Each run starts with a root
 * that does not exist yet and an image key derived from a fixed database key.
 */
#include "TestFiles.h"

#include "storage/EncryptedImageStore.h"
#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "storage/InMemoryKeyProvider.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <sys/stat.h>
#include <system_error>

namespace {

// Bytes count up from the seed: databaseKey(1) is 1 to 32. Two seeds differ at every position, so
// their keys never match.
QByteArray databaseKey(char seed)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = char(seed + i);
    return key;
}

// Repeatable content that is not uniform: 7, 38, 69 and so on. As 31 is odd, the bytes repeat only
// after 256 steps, so shifted or swapped pieces would show.
QByteArray pattern(qsizetype length)
{
    QByteArray data(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        data[i] = char((i * 31 + 7) & 0xff);
    return data;
}


// Opens nonce || ciphertext || tag with the crypto library directly, as any other
// AES-256-GCM implementation would.
std::optional<QByteArray> openIndependently(const QByteArray &key, const QByteArray &sealed)
{
    // 12 bytes of nonce and 16 of tag are the least a sealed file can hold; an empty image gives
    // exactly these 28.
    if (sealed.size() < 28)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    const int length = int(sealed.size() - 28);
    QByteArray plain(length, '\0');
    // A copy, because the call that sets the tag takes a pointer that is not const.
    QByteArray tag = sealed.right(16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int fin = 0;
    // The chain stops at the first call that fails. The nonce is read from the start of the data,
    // 12 bytes being OpenSSL's default for GCM, and the ciphertext starts right after it. Only the
    // final call checks the tag, so the plain bytes count for nothing until it has succeeded.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                       reinterpret_cast<const unsigned char *>(key.constData()), in) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &n, in + 12, length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + n, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? std::optional<QByteArray>(plain) : std::nullopt;
}

// The two ways a damaged file can fail: long enough but not matching its tag, or too short to hold
// a nonce and a tag.
enum class Failure { authentication, parameterSize };

} // namespace

class tst_EncryptedImageStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesSealedFile_data();
    void saveWritesSealedFile();
    void tooLargeWritesNothing();
    void savesOfSameBytesDiffer();
    void damagedFileFailsAndStays_data();
    void damagedFileFailsAndStays();
    void foreignKeyFails();
    void resolveRejectsPathsOutsideImages_data();
    void resolveRejectsPathsOutsideImages();
    void linksAreNotFollowed();
    void sizesAndDeletes();
    void saveFailureIsReported();
    void imageKeyDerivation();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Root given to the stores. It is only a name until a save or a test makes the folder.
    QString m_root;
    QByteArray m_imageKey;
};

void tst_EncryptedImageStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Two levels that do not exist, so the first save has to make the parents as well.
    m_root = m_dir->filePath(QStringLiteral("data/Quorvane"));
    m_imageKey = EncryptedImageStore::deriveImageKey(databaseKey(1));
}

void tst_EncryptedImageStore::cleanup()
{
    // Deletes the files after every row, which matters for the row that stores an image at the
    // size limit.
    m_dir.reset();
}

void tst_EncryptedImageStore::saveWritesSealedFile_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    QTest::newRow("small image") << qsizetype(4099);
    // The limit itself is allowed; tooLargeWritesNothing() takes the next size up. The casts keep
    // the type equal to that of the column, which QFETCH requires.
    QTest::newRow("exactly the limit") << qsizetype(EncryptedImageStore::maxImageBytes);
}

void tst_EncryptedImageStore::saveWritesSealedFile()
{
    QFETCH(qsizetype, length);
    const QByteArray image = pattern(length);
    const EncryptedImageStore store(m_root, m_imageKey);

    const QString relative = store.save(image);
    // A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with
    // 8, 9, a or b. The name tells nothing about the image.
    static const QRegularExpression name(
        QStringLiteral("^images/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.bin$"));
    QVERIFY2(name.match(relative).hasMatch(), qPrintable(relative));

    const QString path = m_root + QLatin1Char('/') + relative;
    QCOMPARE(store.resolve(relative), path);
    const QByteArray sealed = readFile(path);
    // Sealing adds 28 bytes whatever the length, so 4099 bytes become 4127 on disk.
    QCOMPARE(sealed.size(), length + 28);
    QCOMPARE(store.fileSize(relative), length + 28);
    QCOMPARE(permissionsOf(path), mode_t(0600));
    QCOMPARE(permissionsOf(m_root + QStringLiteral("/images")), mode_t(0700));
    QCOMPARE(permissionsOf(m_root), mode_t(0700)); // created here as a parent
    // Only the file itself: no temporary file is left beside it.
    QCOMPARE(QDir(m_root + QStringLiteral("/images")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    // nonce || ciphertext || tag, readable by any AES-256-GCM implementation.
    QCOMPARE(openIndependently(m_imageKey, sealed), std::optional<QByteArray>(image));
    // Left out for the empty image, where both sides would be empty and therefore equal.
    if (length > 0)
        QVERIFY(sealed.mid(12, length) != image);
    QCOMPARE(store.load(relative), image);
}

void tst_EncryptedImageStore::tooLargeWritesNothing()
{
    const EncryptedImageStore store(m_root, m_imageKey);
    try {
        // One byte over the limit: 20971520 + 1 = 20971521, the number the error must carry.
        store.save(QByteArray(EncryptedImageStore::maxImageBytes + 1, 'x'));
        QFAIL("an image over the limit was stored");
    } catch (const ImageStoreError &e) {
        QCOMPARE(e, ImageStoreError::tooLarge(20971521));
        // Shows that the comparison looks at the size and not only at the kind of error, so the
        // check before it means something.
        QVERIFY(!(e == ImageStoreError::tooLarge(20971520)));
    }
    // The size is checked before any folder is made.
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/images")));
    QCOMPARE(store.totalBytes(), 0);
}

void tst_EncryptedImageStore::savesOfSameBytesDiffer()
{
    const EncryptedImageStore store(m_root, m_imageKey);
    const QByteArray image = pattern(100);
    const QString a = store.save(image);
    const QString b = store.save(image);
    QVERIFY(a != b);
    const QByteArray sealedA = readFile(store.resolve(a));
    const QByteArray sealedB = readFile(store.resolve(b));
    // Every save needs a nonce of its own. Under one key, GCM with a repeated nonce would reveal
    // how two images differ and weaken the tag.
    QVERIFY(sealedA.left(12) != sealedB.left(12));
    QVERIFY(sealedA != sealedB);
}

void tst_EncryptedImageStore::damagedFileFailsAndStays_data()
{
    QTest::addColumn<int>("flipAt"); // -1: no flip
    QTest::addColumn<int>("keepBytes"); // -1: keep all
    QTest::addColumn<QByteArray>("append");
    QTest::addColumn<Failure>("failure");

    // The file under test has 128 bytes: nonce at 0 to 11, ciphertext at 12 to 111, tag at 112 to
    // 127. The flips hit each of the three parts.
    QTest::newRow("nonce byte changed") << 0 << -1 << QByteArray() << Failure::authentication;
    QTest::newRow("first ciphertext byte changed") << 12 << -1 << QByteArray() << Failure::authentication;
    QTest::newRow("middle ciphertext byte changed") << 60 << -1 << QByteArray() << Failure::authentication;
    QTest::newRow("last tag byte changed") << 127 << -1 << QByteArray() << Failure::authentication;
    // With 127 bytes the length is still possible, so the last 16 are taken as the tag. They are
    // shifted by one, and authentication fails.
    QTest::newRow("one byte cut off") << -1 << 127 << QByteArray() << Failure::authentication;
    // The length is given because the array would otherwise end at the NUL and be empty.
    QTest::newRow("one byte added") << -1 << -1 << QByteArray("\0", 1) << Failure::authentication;
    // One byte less than a nonce and a tag need, so it fails on size before any decryption.
    QTest::newRow("27 bytes") << -1 << 27 << QByteArray() << Failure::parameterSize;
    QTest::newRow("empty file") << -1 << 0 << QByteArray() << Failure::parameterSize;
}

void tst_EncryptedImageStore::damagedFileFailsAndStays()
{
    QFETCH(int, flipAt);
    QFETCH(int, keepBytes);
    QFETCH(QByteArray, append);
    QFETCH(Failure, failure);

    const EncryptedImageStore store(m_root, m_imageKey);
    const QString relative = store.save(pattern(100)); // 128 bytes on disk
    const QString path = store.resolve(relative);
    QByteArray sealed = readFile(path);
    QCOMPARE(sealed.size(), 128);
    // Flipping one bit always changes the byte, whatever the random nonce made of it.
    if (flipAt >= 0)
        sealed[flipAt] = char(sealed.at(flipAt) ^ 0x01);
    if (keepBytes >= 0)
        sealed.truncate(keepBytes);
    sealed.append(append);
    writeFile(path, sealed);
    const QByteArray before = fileHash(path);

    try {
        store.load(relative);
        QFAIL("a damaged file was loaded");
    } catch (const ImageCipherError &e) {
        QCOMPARE(e.kind, failure == Failure::authentication ? ImageCipherError::Case::authenticationFailure
                                                            : ImageCipherError::Case::incorrectParameterSize);
    }
    // A failed load neither deletes nor rewrites the file.
    QCOMPARE(fileHash(path), before);
}

void tst_EncryptedImageStore::foreignKeyFails()
{
    const EncryptedImageStore writer(m_root, m_imageKey);
    const QString relative = writer.save(pattern(64));
    // Same folder, different key: the file is found and has a valid size, so only the tag can give
    // the mismatch away.
    const EncryptedImageStore other(m_root, EncryptedImageStore::deriveImageKey(databaseKey(2)));
    const QByteArray before = fileHash(writer.resolve(relative));
    try {
        other.load(relative);
        QFAIL("a file opened under another key");
    } catch (const ImageCipherError &e) {
        QCOMPARE(e.kind, ImageCipherError::Case::authenticationFailure);
    }
    QCOMPARE(fileHash(writer.resolve(relative)), before);
    // A missing file is a file-system error, not a cipher one.
    QVERIFY_THROWS_EXCEPTION(std::system_error, writer.load(QStringLiteral("images/missing.bin")));
}

void tst_EncryptedImageStore::resolveRejectsPathsOutsideImages_data()
{
    QTest::addColumn<QString>("path");
    // The accepted form is "images/" and one plain name. "images/a/b.bin" exists in the test, so
    // it must be refused for its form and not for being absent.
    const char *const paths[] = {
        "", "images", "images/", "images/.", "images/..", "/images/x.bin", "../images/x.bin",
        "images//x.bin", "images/x/y", "images/a/b.bin", "images/x.bin/", "Images/x.bin",
        "x.bin", "clips.sqlite", "/etc/passwd", "images/../clips.sqlite", "./images/x.bin",
        "images/./x.bin",
    };
    for (const char *path : paths)
        QTest::newRow(*path ? path : "(empty)") << QString::fromLatin1(path);
    // System calls stop at a NUL, so the name checked and the file opened would not be the same.
    QTest::newRow("NUL inside the name") << QStringLiteral("images/x.bin") + QChar(u'\0') + QStringLiteral("/../../clips.sqlite");
    // Cut at the NUL, this would be the images folder itself.
    QTest::newRow("NUL cuts the name") << QStringLiteral("images/") + QChar(u'\0');
}

void tst_EncryptedImageStore::resolveRejectsPathsOutsideImages()
{
    QFETCH(QString, path);
    const EncryptedImageStore store(m_root, m_imageKey);
    // Something of ours that a path escaping images/ could reach.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/images/a")));
    writeFile(m_root + QStringLiteral("/clips.sqlite"), QByteArray(200, 'd'));
    writeFile(m_root + QStringLiteral("/images/a/b.bin"), QByteArray(100, 'b'));
    const QByteArray database = fileHash(m_root + QStringLiteral("/clips.sqlite"));

    QVERIFY_THROWS_EXCEPTION(ImageStoreError, store.resolve(path));
    try {
        store.load(path);
        QFAIL("an invalid path was loaded");
    } catch (const ImageStoreError &e) {
        QCOMPARE(e, ImageStoreError::invalidPath());
    }
    // Only resolve() and load() throw. The size is 0 and the deletes below do nothing, so callers
    // can pass on a bad path without handling an error.
    QCOMPARE(store.fileSize(path), 0);
    store.deleteImage(path);
    store.deleteAll({path});
    QCOMPARE(fileHash(m_root + QStringLiteral("/clips.sqlite")), database);
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/images/a/b.bin")));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/images/a")));
}

void tst_EncryptedImageStore::linksAreNotFollowed()
{
    const EncryptedImageStore store(m_root, m_imageKey);
    const QString relative = store.save(pattern(10));
    const QString outside = m_dir->filePath(QStringLiteral("outside.bin"));
    // A validly sealed file under the right key: a load that followed the link would succeed, so
    // the refusal is due to the link alone.
    QVERIFY(QFile::copy(store.resolve(relative), outside));
    const QString link = m_root + QStringLiteral("/images/link.bin");
    QVERIFY(QFile::link(outside, link));

    QVERIFY_THROWS_EXCEPTION(ImageStoreError, store.resolve(QStringLiteral("images/link.bin")));
    QVERIFY_THROWS_EXCEPTION(ImageStoreError, store.load(QStringLiteral("images/link.bin")));
    QCOMPARE(store.fileSize(QStringLiteral("images/link.bin")), 0);
    store.deleteImage(QStringLiteral("images/link.bin"));
    // Whatever the delete does with the link, its target must stay.
    QVERIFY(QFileInfo::exists(outside));
    QCOMPARE(store.totalBytes(), 10 + 28); // the link counts nothing
}

void tst_EncryptedImageStore::sizesAndDeletes()
{
    const EncryptedImageStore store(m_root, m_imageKey);
    QCOMPARE(store.totalBytes(), 0); // no images folder yet
    QCOMPARE(store.fileSize(QStringLiteral("images/missing.bin")), 0);

    const QString a = store.save(pattern(100));
    const QString b = store.save(pattern(200));
    const QString c = store.save(pattern(300));
    // 600 bytes of images and 3 * 28 = 84 of sealing make 684, the figure that must stay the same
    // below.
    QCOMPARE(store.totalBytes(), 100 + 200 + 300 + 3 * 28);
    QCOMPARE(store.fileSize(b), 228);

    // Files in a subfolder and hidden files are not counted.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/images/sub")));
    writeFile(m_root + QStringLiteral("/images/sub/x.bin"), QByteArray(1000, 'x'));
    writeFile(m_root + QStringLiteral("/images/.hidden.bin"), QByteArray(1000, 'h'));
    QCOMPARE(store.totalBytes(), 684);

    // deleteAll goes on past paths it cannot remove and touches only the listed files.
    store.deleteAll({a, QStringLiteral("images/missing.bin"), QStringLiteral("../clips.sqlite"), c});
    // resolve() judges the path and not whether the file exists, so it still answers for a deleted
    // image.
    QVERIFY(!QFileInfo::exists(store.resolve(a)));
    QVERIFY(!QFileInfo::exists(store.resolve(c)));
    QCOMPARE(store.load(b), pattern(200));
    // 684 - 128 - 328 = 228, which is the 200-byte image with its 28.
    QCOMPARE(store.totalBytes(), 228);
    QCOMPARE(store.fileSize(a), 0);

    store.deleteImage(b);
    store.deleteImage(b); // a second delete is a no-op
    QCOMPARE(store.totalBytes(), 0);
    QVERIFY(QFileInfo(m_root + QStringLiteral("/images")).isDir()); // the folder stays
}

void tst_EncryptedImageStore::saveFailureIsReported()
{
    // The data folder's place is taken by a file: the save fails and leaves it alone.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("data"))));
    // A file where the root folder belongs makes the folder impossible to create, for root as
    // well.
    writeFile(m_root, QByteArray("not a folder"));
    const EncryptedImageStore store(m_root, m_imageKey);
    QVERIFY_THROWS_EXCEPTION(std::system_error, store.save(pattern(10)));
    QCOMPARE(readFile(m_root), QByteArray("not a folder"));
}

void tst_EncryptedImageStore::imageKeyDerivation()
{
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = char(i);
    // HKDF-SHA256(key = 00..1f, salt = the store's label, info = "aes-256-gcm"),
    // computed with a separate HKDF implementation.
    const QByteArray expected =
        QByteArray::fromHex("22e30396be9ba1578892d51ed3bc3682d76d507f90f2c6a148376faba130d1a0");
    QCOMPARE(EncryptedImageStore::deriveImageKey(key), expected);
    // Asked a second time to show that nothing random goes into the key.
    QCOMPARE(EncryptedImageStore::deriveImageKey(key), expected);
    QVERIFY(EncryptedImageStore::deriveImageKey(databaseKey(5)) != databaseKey(5));

    // Built from a provider, the store holds the derived key and reads what another
    // store over the same database key wrote.
    const InMemoryKeyProvider provider(key);
    const EncryptedImageStore fromProvider(m_root, provider);
    QCOMPARE(fromProvider.keyData(), expected);
    const EncryptedImageStore fromKey(m_root, EncryptedImageStore::deriveImageKey(key));
    // Written by one store and read by the other, so the two ways to build a store are
    // interchangeable.
    QCOMPARE(fromProvider.load(fromKey.save(pattern(33))), pattern(33));
}

// The moc output is included after the class because the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_EncryptedImageStore)
#include "tst_EncryptedImageStore.moc"
