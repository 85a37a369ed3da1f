/*
 * Decoding trims the text before decodeBase64Text reads it; both encoders start from utf8Bytes, so
 * a lone surrogate is encoded as U+FFFD.
 */
#include "transforms/Base64Transforms.h"

#include "text/Base64Text.h"
#include "text/TextFunctions.h"
#include "text/Utf8Text.h"

QString base64Decode(const QString &text)
{
    return decodeBase64Text(trimWhitespaceAndLineBreaks(text));
}

QString base64Encode(const QString &text)
{
    return QString::fromLatin1(utf8Bytes(text).toBase64());
}

QString base64UrlEncode(const QString &text)
{
    // Without padding, the text a gives YQ, not YQ==.
    return QString::fromLatin1(utf8Bytes(text).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
