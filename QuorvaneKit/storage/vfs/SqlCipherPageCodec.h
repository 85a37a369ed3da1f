#pragma once

#include "storage/vfs/HmacSha512.h"

#include <array>
#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

// Encrypts and authenticates single database pages in SQLCipher 4's default page
// format with a raw 32-byte key: 4096-byte pages whose last 80 bytes hold a random
// IV (16) and an HMAC-SHA512 (64) over ciphertext, IV and the little-endian page
// number. Page 1 starts with the file's salt instead of SQLite's header magic; the
// HMAC key is PBKDF2-HMAC-SHA512(key, salt xor 0x3a, 2 rounds). The AES-256-CBC key
// is the raw key itself.
//
// One codec serves one connection's files; it keeps its OpenSSL contexts between
// pages and is not thread-safe.
class SqlCipherPageCodec
{
public:
    static constexpr int pageSize = 4096;
    static constexpr int keySize = 32;
    static constexpr int saltSize = 16;
    static constexpr int ivSize = 16;
    static constexpr int hmacSize = 64;
    static constexpr int reserveSize = ivSize + hmacSize;

    using Key = std::array<unsigned char, keySize>;
    using Salt = std::array<unsigned char, saltSize>;

    SqlCipherPageCodec();
    ~SqlCipherPageCodec();
    SqlCipherPageCodec(const SqlCipherPageCodec &) = delete;
    SqlCipherPageCodec &operator=(const SqlCipherPageCodec &) = delete;

    // Accepts exactly x'<64 hex digits>' (SQLCipher's raw-key blob literal, either
    // case). Passphrases and the key-plus-salt form are refused.
    static bool parseRawKey(const char *text, Key &key);

    // Sets the key together with the file's salt; false when OpenSSL fails. A
    // provisional salt (chosen for a file that was still empty) gives way to
    // the salt of the first authentic page 1 this codec reads.
    bool setKey(const Key &key, const Salt &salt, bool provisionalSalt = false);
    bool saltIsProvisional() const { return m_saltProvisional; }
    void clearKey();
    bool hasKey() const { return m_hasKey; }
    // Changes whenever the key or the salt changes.
    std::uint64_t generation() const { return m_generation; }

    // A codec with the same key and salt and contexts of its own, for another
    // thread; null when OpenSSL fails.
    std::unique_ptr<SqlCipherPageCodec> clone() const;
    bool sameKey(const Key &key) const;
    // Whether both have a key and it and the salt are the same.
    bool sameKeyAndSalt(const SqlCipherPageCodec &other) const;
    const Salt &salt() const { return m_salt; }

    // Writes the encrypted image of `plain` (one page) to `out`. Bytes of the
    // reserved area of `plain` are not stored. False only when OpenSSL fails.
    bool encryptPage(std::uint32_t pageNumber, const unsigned char *plain, unsigned char *out);

    // Authenticates and decrypts one page in place. On success the reserved area
    // reads as zeros and page 1 starts with SQLite's magic again. While the salt is
    // provisional, a page 1 that carries another salt is checked under that salt
    // and, when authentic, the salt is adopted (the file was created by another
    // connection after this one was keyed); otherwise such a page is refused.
    // False leaves the page undefined and the codec unchanged.
    bool decryptPage(std::uint32_t pageNumber, unsigned char *page);
    // The same from the stored image `stored` to `out`, which leaves `stored` as
    // it is.
    bool decryptPage(std::uint32_t pageNumber, const unsigned char *stored, unsigned char *out);
    // Decrypts without authenticating: only for an image byte for byte equal to one
    // authenticated as the same page under this key and salt (AuthenticatedPages).
    // Never page 1, whose salt decryptPage checks.
    bool decryptAuthenticPage(std::uint32_t pageNumber, const unsigned char *stored, unsigned char *out);

    // A checkpoint copies pages from the WAL into the database as they are stored,
    // as SQLCipher's does: the WAL hands SQLite the stored image of the page, and
    // the database file recognises that image when it is written back.
    void rememberWalImage(std::uint32_t pageNumber, const unsigned char *image);
    bool isWalImage(std::uint32_t pageNumber, const unsigned char *page) const;

    // Checks that `page` is an authentic first page of a database in this format
    // for `key`; the page is left unchanged.
    static bool isFirstPageOf(const unsigned char *page, const Key &key);

private:
    bool deriveHmacKey(const Salt &salt, std::array<unsigned char, keySize> &hmacKey) const;
    static void computeHmac(const HmacSha512 &hmac, std::uint32_t pageNumber, const unsigned char *data, int size,
                            unsigned char *mac);

    bool decipher(std::uint32_t pageNumber, const unsigned char *stored, unsigned char *out);
    bool nextIv(unsigned char *iv);

    bool m_hasKey = false;
    bool m_saltProvisional = false;
    std::uint64_t m_generation = 0;
    Key m_key{};
    Salt m_salt{};
    std::array<unsigned char, keySize> m_hmacKey{};
    evp_cipher_ctx_st *m_encrypt = nullptr;
    evp_cipher_ctx_st *m_decrypt = nullptr;
    HmacSha512 m_hmac;
    // Random IVs fetched in bulk: one RAND_bytes call per page costs as much as
    // a third of encrypting it.
    std::array<unsigned char, 64 * ivSize> m_ivs{};
    int m_ivsUsed = 64;
    std::uint32_t m_walPageNumber = 0;
    std::array<unsigned char, pageSize> m_walImage{};
};
