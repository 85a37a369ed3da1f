#pragma once

#include <QtGlobal>

// The one failure of every text transform. Only invalidJSON carries data: the byte
// offset into the UTF-8 text that was read.
struct TransformError
{
    enum class Case {
        invalidJSON,
        invalidBase64,
        notUTF8Text,
        invalidJWT,
        invalidTimestamp,
        invalidURLEncoding,
        emptyInput,
    };

    Case kind;
    qint64 offset = 0;

    static TransformError invalidJSON(qint64 offset) { return {Case::invalidJSON, offset}; }
    static TransformError of(Case kind) { return {kind, 0}; }

    // The offset only tells invalidJSON errors apart.
    friend bool operator==(const TransformError &a, const TransformError &b)
    {
        return a.kind == b.kind && (a.kind != Case::invalidJSON || a.offset == b.offset);
    }
};
