/*
 * Hashes a list of byte ranges through OpenSSL and spells a digest in hexadecimal. A failure at
 * any step throws, so no partial digest is returned.
 */
#include "records/ContentHash.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

QByteArray sha256Digest(const QList<QByteArrayView> &parts)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    for (QByteArrayView part : parts) {
        // Only the joined bytes count: "ab" then "c" hashes like "a" then "bc", unless the caller
        // puts separators between.
        if (!part.isEmpty() && EVP_DigestUpdate(ctx.get(), part.data(), size_t(part.size())) != 1)
            throw std::runtime_error("SHA-256 update failed");
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(digest.data()), &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    // Cuts the buffer, sized for the largest digest, to the 32 bytes written.
    digest.resize(qsizetype(length));
    return digest;
}

QStringList digestHexStrings(const QByteArray &digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    QStringList out;
    out.reserve(digest.size());
    for (char c : digest) {
        // Where char is signed, 0xe3 would be negative and index outside digits; unsigned, it
        // gives "e3".
        const auto byte = static_cast<unsigned char>(c);
        const QChar pair[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0x0f])};
        out.append(QString(pair, 2));
    }
    return out;
}
