#pragma once

#include "classification/ColorRGBA.h"
#include "classification/ContentInspection.h"
#include "classification/JSONInfo.h"
#include "classification/JWTInfo.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

// Says what the text of a clip is (JSON, JWT, URL, timestamp, colour, ...) and
// what was learned on the way. Stateless and pure: safe on any thread, and from
// several threads at once.
class ContentClassifier
{
public:
    // Detectors see at most this many leading UTF-8 bytes of a text.
    static constexpr qint64 maxAnalyzedBytes = 65536;
    // Texts up to this size are still parsed in full by the JSON test.
    static constexpr qint64 maxJSONBytes = 1048576;

    // Never fails. `now` only decides whether a JSON Web Token has expired; `zone` is
    // the zone of an ISO 8601 date written without one.
    static ContentInspection inspect(const QString &text, const QDateTime &now, const QTimeZone &zone);
    static ContentKind kind(const QString &text, const QDateTime &now, const QTimeZone &zone);

    // Token tests; each takes a trimmed text and decides alone.
    static bool isUUID(const QString &text);
    static std::optional<JWTInfo> jwtInfo(const QString &text, const QDateTime &now);
    static std::optional<ColorRGBA> parseColor(const QString &text);
    static bool isEmail(const QString &text);
    // The host, empty when the URL has none; none when the text is not a URL.
    static std::optional<QString> urlHost(const QString &text);
    static bool isPlausibleEpoch(const QString &text, const QDateTime &date);

    // Structure tests.
    static std::optional<JSONInfo> jsonInfo(const QString &text, qint64 byteCount);
    static bool isFilePath(const QString &text);
    static bool isBase64(const QString &text);
    static bool isCode(const QString &text);
    static bool isShellCommandLine(const QString &line);

    // Word lists of the code test, compared case-sensitively.
    static const QList<QString> &codeKeywordPrefixes();
    static const QSet<QString> &shellTools();
    static const QSet<QString> &shellBasicCommands();
    static const QSet<QString> &shellSubcommands();

private:
    static bool shellCommandLine(QStringView line);
};
