/*
 * Reads the header and payload of a token and prints them as formatted JSON, together or one at a
 * time. The three printing functions all start with decodeJWT(), so a token with a broken payload
 * fails even when just its header is wanted.
 */
#include "transforms/JWTTransforms.h"

#include "text/Base64Text.h"
#include "text/TextFunctions.h"
#include "text/TransformError.h"
#include "text/Utf8Text.h"

#include <limits>

namespace {

JSONNode decodePart(const QString &part)
{
    const std::optional<QByteArray> bytes = decodeBase64Lenient(part);
    const std::optional<QString> text = bytes ? decodeUtf8Strict(*bytes) : std::nullopt;
    if (!text)
        throw TransformError::of(TransformError::Case::invalidJWT);
    try {
        return JSONNode::parse(*text);
    } catch (const TransformError &) {
        // The reader's own error is replaced, so callers see the same invalidJWT whether the
        // Base64, the UTF-8 or the JSON was bad.
        throw TransformError::of(TransformError::Case::invalidJWT);
    }
}

} // namespace

DecodedJWT decodeJWT(const QString &text)
{
    const QStringList parts = splitSubstring(trimWhitespaceAndLineBreaks(text), QLatin1Char('.'),
                                             std::numeric_limits<qsizetype>::max(), false);
    if (parts.size() != 3)
        throw TransformError::of(TransformError::Case::invalidJWT);
    JSONNode header = decodePart(parts.at(0));
    JSONNode payload = decodePart(parts.at(1));
    return {std::move(header), std::move(payload)};
}

QString jwtDecode(const QString &text)
{
    const DecodedJWT jwt = decodeJWT(text);
    // Member keys are given as raw JSON tokens, which is why they carry their own quotation marks.
    return JSONNode::makeObject({JSONMember(QStringLiteral("\"header\""), jwt.header),
                                 JSONMember(QStringLiteral("\"payload\""), jwt.payload)})
        .formatted();
}

QString jwtHeader(const QString &text)
{
    return decodeJWT(text).header.formatted();
}

QString jwtPayload(const QString &text)
{
    return decodeJWT(text).payload.formatted();
}
