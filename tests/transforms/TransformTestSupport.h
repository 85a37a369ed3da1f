/*
 * Lets the transform tests treat a failure as a value: thrownError turns a thrown TransformError
 * into an optional, which QCOMPARE checks against noError or failsWith and prints through
 * toString.
 */
#pragma once

#include "text/TransformError.h"

#include <QMetaType>
#include <QTest>

#include <optional>

// Runs f and returns the TransformError it threw, or none when it returned.
template <typename F>
std::optional<TransformError> thrownError(F &&f)
{
    // Exceptions of other types pass through and fail the test.
    try {
        f();
    } catch (const TransformError &error) {
        return error;
    }
    return std::nullopt;
}

using ErrorCase = TransformError::Case;
Q_DECLARE_METATYPE(std::optional<TransformError>)

inline char *toString(const TransformError &error)
{
    return QTest::toString(QStringLiteral("TransformError(%1, offset %2)")
                               .arg(int(error.kind))
                               .arg(error.offset));
}

inline char *toString(const std::optional<TransformError> &error)
{
    // Allocated because Qt Test frees the returned string with delete[].
    return error ? toString(*error) : qstrdup("no error");
}

inline std::optional<TransformError> noError()
{
    return std::nullopt;
}

inline std::optional<TransformError> failsWith(ErrorCase kind, qint64 offset = 0)
{
    return TransformError{kind, offset};
}
