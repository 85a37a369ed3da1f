/*
 * Turns typed words into filter tokens and tests clips against them. The query is split into
 * words, each finished word is parsed on its own, and the resulting token is later applied to a
 * clip. The type lookup serves both ends: parsing uses it to refuse a value that names no type,
 * matching uses it to get the predicate. It compares exactly, so its callers hand it lower-cased
 * values.
 */
#include "panel/FilterToken.h"

#include <utility>

namespace {

const QList<std::pair<QString, ContentKind>> &typeAliases()
{
    static const QList<std::pair<QString, ContentKind>> aliases{
        {QStringLiteral("b64"), ContentKind::base64},       {QStringLiteral("path"), ContentKind::filePath},
        {QStringLiteral("time"), ContentKind::timestamp},   {QStringLiteral("hex"), ContentKind::color},
        {QStringLiteral("plain"), ContentKind::plainText},  {QStringLiteral("filepath"), ContentKind::filePath},
        {QStringLiteral("plaintext"), ContentKind::plainText},
    };
    return aliases;
}

std::optional<RailType> railWord(const QString &value)
{
    if (value == u"text")
        return RailType::text;
    if (value == u"code")
        return RailType::code;
    if (value == u"link")
        return RailType::link;
    if (value == u"image" || value == u"img")
        return RailType::image;
    if (value == u"file")
        return RailType::file;
    return std::nullopt;
}

// The aliases are tried first, then the kinds' own names, lowered here because `value` already is.
std::optional<ContentKind> contentKindNamed(const QString &value)
{
    for (const auto &[word, kind] : typeAliases())
        if (word == value)
            return kind;
    for (const ContentKind kind : ContentKind::allCases())
        if (kind.rawValue().toLower() == value)
            return kind;
    return std::nullopt;
}

} // namespace

// Rail words win over content kinds, so "code" selects the whole rail whatever the kinds are
// called. The predicates capture the enum by value and stay usable after `value` is gone.
std::optional<std::function<bool(const ClipItem &)>> typeMatcher(const QString &value)
{
    if (const std::optional<RailType> rail = railWord(value))
        return [rail = *rail](const ClipItem &item) { return item.railType == rail; };
    if (const std::optional<ContentKind> kind = contentKindNamed(value))
        return [kind = *kind](const ClipItem &item) { return item.contentKind == kind; };
    return std::nullopt;
}

QString FilterToken::id() const
{
    switch (kind) {
    case Kind::type: return QStringLiteral("type:") + value;
    case Kind::app: return QStringLiteral("app:") + value;
    case Kind::secret: return QStringLiteral("is:secret");
    case Kind::pinned: return QStringLiteral("is:pinned");
    }
    return {};
}

bool FilterToken::matches(const ClipItem &item,
                          const std::function<QString(const std::optional<QString> &)> &appName) const
{
    switch (kind) {
    case Kind::type: {
        // A masked clip matches no type at all, so a type filter does not tell what kind of
        // content it hides.
        if (item.isMasked)
            return false;
        const auto matcher = typeMatcher(value);
        // A token built directly, without parse, may hold a value that names no type; it then
        // matches nothing.
        return matcher && (*matcher)(item);
    }
    case Kind::app: {
        const QString needle = value.toLower();
        const QString name = appName ? appName(item.sourceBundle).toLower() : QString();
        const QString bundle = item.sourceBundle.value_or(QString()).toLower();
        // A hit in either the display name or the source identifier is enough. Both are empty for
        // a clip without a source or a name, and an empty string contains no needle that parse let
        // through.
        return name.contains(needle) || bundle.contains(needle);
    }
    case Kind::secret: return item.isMasked;
    case Kind::pinned: return item.pinned;
    }
    return false;
}

std::optional<FilterToken> FilterToken::parse(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == u"is:secret")
        return secret();
    if (lower == u"is:pinned")
        return pinned();
    // Only the first colon separates: "app:a:b" becomes the application value "a:b".
    const qsizetype colon = word.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString prefix = word.left(colon).toLower();
    const QString value = word.mid(colon + 1);
    if (value.isEmpty())
        return std::nullopt;
    if (prefix == u"type") {
        if (!typeMatcher(value.toLower()))
            return std::nullopt;
        return type(value);
    }
    if (prefix == u"app")
        return app(value);
    return std::nullopt;
}

std::optional<FilterToken::Extraction> FilterToken::extract(const QString &query)
{
    // Only U+0020 separates words: a tab or a non-breaking space is part of a word.
    const QStringList pieces = query.split(u' ', Qt::KeepEmptyParts);
    // A single piece means the query has no space, so no word is finished yet.
    if (pieces.size() < 2)
        return std::nullopt;
    Extraction result;
    QStringList kept;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        // The last piece is still being typed and stays text. "type:json foo" gives one token and
        // the rest "foo"; "type:json " ends in an empty piece, so the rest is empty.
        if (i + 1 < pieces.size()) {
            if (std::optional<FilterToken> token = parse(piece)) {
                result.tokens.append(*token);
                continue;
            }
        }
        kept.append(piece);
    }
    if (result.tokens.isEmpty())
        return std::nullopt;
    // Empty pieces were kept by the split, so runs of spaces between the remaining words survive
    // the join.
    result.rest = kept.join(u' ');
    return result;
}
