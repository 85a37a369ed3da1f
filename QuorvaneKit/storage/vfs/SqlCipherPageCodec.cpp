/*
 * Encrypts and authenticates database pages one by one with AES-256-CBC and HMAC-SHA512, in a
 * layout that keeps the IV and MAC in each page's reserved tail. A key must be set first; it
 * prepares both cipher contexts and derives the HMAC key from the raw key and the salt. Encrypting
 * then computes the MAC over the ciphertext, and decrypting checks that MAC before it deciphers.
 * Page 1 also carries the salt, which a codec with a provisional salt can adopt from it. Each page
 * changes the cipher contexts, so threads need clones of their own.
 */
#include "storage/vfs/SqlCipherPageCodec.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

// The salt takes the place of this header string in a stored page 1, so decipher puts it back.
constexpr unsigned char sqliteMagic[SqlCipherPageCodec::saltSize] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                                     'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr unsigned char hmacSaltMask = 0x3a;
constexpr int hmacKeyRounds = 2;

// Fetched once: the implicit fetch behind EVP_aes_256_cbc() would run on every init.
EVP_CIPHER *aesCipher()
{
    // Stays null if the fetch fails, which setKey checks before it accepts a key.
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The usable part of a page is encrypted; page 1 keeps its salt in front of it.
int payloadOffset(std::uint32_t pageNumber)
{
    return pageNumber == 1 ? SqlCipherPageCodec::saltSize : 0;
}

// The reserved tail starts with the IV, and the MAC follows directly, so ciphertext and IV form
// one contiguous range for the MAC.
constexpr int ivOffset = SqlCipherPageCodec::pageSize - SqlCipherPageCodec::reserveSize;
constexpr int hmacOffset = ivOffset + SqlCipherPageCodec::ivSize;

} // namespace

// Either context may be null when allocation fails; setKey and clone then refuse.
SqlCipherPageCodec::SqlCipherPageCodec()
    : m_encrypt(EVP_CIPHER_CTX_new())
    , m_decrypt(EVP_CIPHER_CTX_new())
{
}

SqlCipherPageCodec::~SqlCipherPageCodec()
{
    clearKey();
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
}

// Accepts the raw key form x'...' with exactly two hex digits per key byte. A wrong length or
// wrong quoting leaves `key` untouched, while a bad digit wipes what was already parsed.
bool SqlCipherPageCodec::parseRawKey(const char *text, Key &key)
{
    if (!text || std::strlen(text) != 3 + 2 * keySize)
        return false;
    if ((text[0] != 'x' && text[0] != 'X') || text[1] != '\'' || text[2 + 2 * keySize] != '\'')
        return false;
    for (int i = 0; i < keySize; ++i) {
        const int high = hexValue(text[2 + 2 * i]);
        const int low = hexValue(text[3 + 2 * i]);
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(key.data(), key.size());
            return false;
        }
        // The digits "A3" give 10 << 4 | 3, which is 163.
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

// Replaces whatever key was set, and leaves the codec without a key on failure. With
// `provisionalSalt`, the salt may still give way to the one found in an authentic page 1.
bool SqlCipherPageCodec::setKey(const Key &key, const Salt &salt, bool provisionalSalt)
{
    clearKey();
    if (!m_encrypt || !m_decrypt || !aesCipher())
        return false;
    std::array<unsigned char, keySize> hmacKey{};
    // Must come before deriveHmacKey, which reads m_key as its password.
    m_key = key;
    // Expands the key once, without an IV; each page later supplies just its IV. Padding is off
    // because the ciphertext has to fill exactly the space of the plaintext.
    const bool ok = EVP_EncryptInit_ex2(m_encrypt, aesCipher(), m_key.data(), nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(m_encrypt, 0) == 1
        && EVP_DecryptInit_ex2(m_decrypt, aesCipher(), m_key.data(), nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(m_decrypt, 0) == 1 && deriveHmacKey(salt, hmacKey);
    if (!ok) {
        OPENSSL_cleanse(hmacKey.data(), hmacKey.size());
        clearKey();
        return false;
    }
    m_salt = salt;
    m_hmacKey = hmacKey;
    m_hmac.setKey(m_hmacKey.data(), keySize);
    OPENSSL_cleanse(hmacKey.data(), hmacKey.size());
    m_hasKey = true;
    m_saltProvisional = provisionalSalt;
    // Holders of clones compare this number to notice that theirs are out of date.
    ++m_generation;
    return true;
}

// Copies the derived HMAC key and hash states instead of deriving them again, but gives the clone
// cipher contexts of its own. Remembered WAL images and unused IVs are not carried over.
std::unique_ptr<SqlCipherPageCodec> SqlCipherPageCodec::clone() const
{
    auto copy = std::make_unique<SqlCipherPageCodec>();
    if (!m_hasKey || !copy->m_encrypt || !copy->m_decrypt)
        return nullptr;
    copy->m_key = m_key;
    copy->m_salt = m_salt;
    copy->m_hmacKey = m_hmacKey;
    copy->m_hmac = m_hmac;
    const bool ok = EVP_EncryptInit_ex2(copy->m_encrypt, aesCipher(), m_key.data(), nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(copy->m_encrypt, 0) == 1
        && EVP_DecryptInit_ex2(copy->m_decrypt, aesCipher(), m_key.data(), nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(copy->m_decrypt, 0) == 1;
    if (!ok)
        return nullptr;
    copy->m_hasKey = true;
    copy->m_saltProvisional = m_saltProvisional;
    // The same number marks the clone as matching this codec's present key and salt.
    copy->m_generation = m_generation;
    return copy;
}

void SqlCipherPageCodec::clearKey()
{
    // Zero is no valid page number, so isWalImage matches nothing until another image is
    // remembered.
    m_walPageNumber = 0;
    OPENSSL_cleanse(m_key.data(), m_key.size());
    m_hmac.clear();
    OPENSSL_cleanse(m_hmacKey.data(), m_hmacKey.size());
    m_salt.fill(0);
    ++m_generation;
    // Drop the expanded key schedules as well.
    if (m_encrypt)
        EVP_CIPHER_CTX_reset(m_encrypt);
    if (m_decrypt)
        EVP_CIPHER_CTX_reset(m_decrypt);
    m_hasKey = false;
    m_saltProvisional = false;
}

bool SqlCipherPageCodec::sameKey(const Key &key) const
{
    // Compares in constant time, so that timing does not tell how many leading bytes agree.
    return m_hasKey && CRYPTO_memcmp(m_key.data(), key.data(), keySize) == 0;
}

bool SqlCipherPageCodec::sameKeyAndSalt(const SqlCipherPageCodec &other) const
{
    // The salt stands in clear at the start of the file, so an ordinary comparison will do for it.
    return m_hasKey && other.m_hasKey && CRYPTO_memcmp(m_key.data(), other.m_key.data(), keySize) == 0
        && m_salt == other.m_salt;
}

// Runs PBKDF2 with the raw key as password and the masked salt, so that the HMAC key differs from
// the encryption key. A salt byte of 0x01 becomes 0x3b.
bool SqlCipherPageCodec::deriveHmacKey(const Salt &salt, std::array<unsigned char, keySize> &hmacKey) const
{
    Salt masked;
    for (int i = 0; i < saltSize; ++i)
        masked[i] = salt[i] ^ hmacSaltMask;

    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (!kdf)
        return false;
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm.
    EVP_KDF_free(kdf);
    if (!ctx)
        return false;
    unsigned int rounds = hmacKeyRounds;
    int noLowerBoundChecks = 1; // two rounds is the file format's choice, not ours
    char digest[] = "SHA512";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<unsigned char *>(m_key.data()),
                                          m_key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, masked.data(), masked.size()),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &noLowerBoundChecks),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, hmacKey.data(), hmacKey.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

void SqlCipherPageCodec::computeHmac(const HmacSha512 &hmac, std::uint32_t pageNumber, const unsigned char *data,
                                     int size, unsigned char *mac)
{
    // The page number goes in least significant byte first, so page 258 gives 2, 1, 0, 0. Covering
    // it makes a page copied to another position fail authentication.
    const unsigned char number[4] = {static_cast<unsigned char>(pageNumber), static_cast<unsigned char>(pageNumber >> 8),
                                     static_cast<unsigned char>(pageNumber >> 16),
                                     static_cast<unsigned char>(pageNumber >> 24)};
    hmac.compute(data, static_cast<size_t>(size), number, sizeof number, mac);
}

// Writes the stored form of a page to `out`. The reserved tail of `plain` is not read, nor are the
// first bytes of page 1, where the salt goes.
bool SqlCipherPageCodec::encryptPage(std::uint32_t pageNumber, const unsigned char *plain, unsigned char *out)
{
    if (!m_hasKey || pageNumber == 0)
        return false;
    const int offset = payloadOffset(pageNumber);
    const int size = ivOffset - offset;
    unsigned char *iv = out + ivOffset;
    // The IV is written straight to its place in the page, where the MAC below also expects it.
    if (!nextIv(iv))
        return false;
    int written = 0;
    int finalWritten = 0;
    // Null cipher and key keep the expanded key and replace just the IV. Without padding, the
    // update must yield all the bytes and the final step none.
    if (EVP_EncryptInit_ex2(m_encrypt, nullptr, nullptr, iv, nullptr) != 1
        || EVP_EncryptUpdate(m_encrypt, out + offset, &written, plain + offset, size) != 1 || written != size
        || EVP_EncryptFinal_ex(m_encrypt, out + offset + written, &finalWritten) != 1 || finalWritten != 0)
        return false;
    if (pageNumber == 1) {
        std::memcpy(out, m_salt.data(), saltSize);
        m_saltProvisional = false; // this page 1 puts the salt in the file
    }
    // Must follow encryption, as it covers the ciphertext and the IV. The salt of page 1 is left
    // out, but the HMAC key depends on it.
    computeHmac(m_hmac, pageNumber, out + offset, size + ivSize, out + hmacOffset);
    return true;
}

bool SqlCipherPageCodec::decryptPage(std::uint32_t pageNumber, unsigned char *page)
{
    return decryptPage(pageNumber, page, page);
}

// Authenticates before it writes to `out`, so a page that fails the MAC leaves `out` untouched;
// this also lets `stored` and `out` be the same buffer.
bool SqlCipherPageCodec::decryptPage(std::uint32_t pageNumber, const unsigned char *stored, unsigned char *out)
{
    if (!m_hasKey || pageNumber == 0)
        return false;
    const int offset = payloadOffset(pageNumber);
    const int size = ivOffset - offset;
    unsigned char mac[hmacSize];

    bool adoptSalt = false;
    Salt fileSalt{};
    std::array<unsigned char, keySize> fileHmacKey{};
    HmacSha512 fileHmac;
    if (pageNumber == 1 && std::memcmp(stored, m_salt.data(), saltSize) != 0) {
        // Once the file's salt is known, a first page with another one belongs to
        // another file (a log left beside this database, say), however authentic.
        if (!m_saltProvisional)
            return false;
        // Tries the file's salt on local copies, so that a wrong key or a damaged page leaves the
        // codec's own salt and HMAC key unchanged.
        std::memcpy(fileSalt.data(), stored, saltSize);
        if (!deriveHmacKey(fileSalt, fileHmacKey))
            return false;
        fileHmac.setKey(fileHmacKey.data(), keySize);
        adoptSalt = true;
    }
    computeHmac(adoptSalt ? fileHmac : m_hmac, pageNumber, stored + offset, size + ivSize, mac);
    const bool authentic = CRYPTO_memcmp(mac, stored + hmacOffset, hmacSize) == 0;
    if (adoptSalt) {
        if (authentic) {
            m_salt = fileSalt;
            m_hmacKey = fileHmacKey;
            m_hmac = fileHmac;
            // Clones made before this still hold the HMAC key of the old salt and would reject the
            // file's pages.
            ++m_generation;
        }
        OPENSSL_cleanse(fileHmacKey.data(), fileHmacKey.size());
    }
    if (!authentic)
        return false;
    // An authentic page 1 settles the salt, even when it was the provisional one all along.
    if (pageNumber == 1)
        m_saltProvisional = false;
    return decipher(pageNumber, stored, out);
}

// Skips the MAC, so the caller must already know that the page is authentic. Page 1 is refused
// because its salt is checked in decryptPage.
bool SqlCipherPageCodec::decryptAuthenticPage(std::uint32_t pageNumber, const unsigned char *stored,
                                              unsigned char *out)
{
    return m_hasKey && pageNumber > 1 && decipher(pageNumber, stored, out);
}

// Decrypts without any authentication of its own; the callers answer for that. On failure `out`
// may be partly overwritten.
bool SqlCipherPageCodec::decipher(std::uint32_t pageNumber, const unsigned char *stored, unsigned char *out)
{
    const int offset = payloadOffset(pageNumber);
    const int size = ivOffset - offset;
    unsigned char iv[ivSize];
    std::memcpy(iv, stored + ivOffset, ivSize);
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptInit_ex2(m_decrypt, nullptr, nullptr, iv, nullptr) != 1
        || EVP_DecryptUpdate(m_decrypt, out + offset, &written, stored + offset, size) != 1 || written != size
        || EVP_DecryptFinal_ex(m_decrypt, out + offset + written, &finalWritten) != 1 || finalWritten != 0)
        return false;
    // SQLite never looks at the reserved area, but it checksums whole pages in the
    // WAL; zeros match what it had in memory when it wrote the page.
    std::memset(out + ivOffset, 0, reserveSize);
    if (pageNumber == 1)
        std::memcpy(out, sqliteMagic, saltSize);
    return true;
}

bool SqlCipherPageCodec::nextIv(unsigned char *iv)
{
    // Random bytes are drawn for many IVs at once, and the buffer is refilled when the last has
    // been handed out. If that fails, the count stays at the end, so the next call tries again and
    // no used IV is repeated.
    if (m_ivsUsed * ivSize >= int(m_ivs.size())) {
        if (RAND_bytes(m_ivs.data(), int(m_ivs.size())) != 1)
            return false;
        m_ivsUsed = 0;
    }
    std::memcpy(iv, m_ivs.data() + m_ivsUsed * ivSize, ivSize);
    ++m_ivsUsed;
    return true;
}

// Holds one image at a time; a later call replaces it, whatever its page number.
void SqlCipherPageCodec::rememberWalImage(std::uint32_t pageNumber, const unsigned char *image)
{
    m_walPageNumber = pageNumber;
    std::memcpy(m_walImage.data(), image, pageSize);
}

bool SqlCipherPageCodec::isWalImage(std::uint32_t pageNumber, const unsigned char *page) const
{
    // The whole page must match, so a changed page with the same number is not taken for the
    // remembered one.
    return m_hasKey && pageNumber != 0 && pageNumber == m_walPageNumber
        && std::memcmp(page, m_walImage.data(), pageSize) == 0;
}

// Tells whether `key` opens `page` as a first page. The salt comes from the page itself, so the
// HMAC key is derived for it directly, and a temporary codec keeps the caller's state out of it.
bool SqlCipherPageCodec::isFirstPageOf(const unsigned char *page, const Key &key)
{
    Salt salt;
    std::memcpy(salt.data(), page, saltSize);
    SqlCipherPageCodec codec;
    if (!codec.setKey(key, salt))
        return false;
    unsigned char copy[pageSize];
    // Decrypts a copy, since `page` must stay as stored.
    std::memcpy(copy, page, pageSize);
    // SQLite's header holds the page size in bytes 16 and 17, high byte first, and the reserved
    // size in byte 20. A size of 4096 reads 16, 0; 65536 is stored as 1, so it reads 0, 1, which
    // the shifts by 8 and 16 yield as well.
    const bool ok = codec.decryptPage(1, copy)
        // The header must describe this format's page geometry.
        && copy[16] == (pageSize >> 8 & 0xff) && copy[17] == (pageSize >> 16 & 0xff) && copy[20] == reserveSize;
    OPENSSL_cleanse(copy, sizeof copy);
    return ok;
}
