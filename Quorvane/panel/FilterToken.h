#pragma once

#include "display/ClipItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// One filter chip of the search row: a type, a source application, secrets or pinned
// clips. Typed as a word ("type:json", "app:Firefox", "is:secret", "is:pinned") and
// turned into a chip once a space follows it.
struct FilterToken
{
    enum class Kind { type, app, secret, pinned };

    Kind kind = Kind::secret;
    // The lower-cased type value, or the application value as typed; empty otherwise.
    QString value;

    static FilterToken type(const QString &value) { return {Kind::type, value.toLower()}; }
    static FilterToken app(const QString &value) { return {Kind::app, value}; }
    static FilterToken secret() { return {Kind::secret, {}}; }
    static FilterToken pinned() { return {Kind::pinned, {}}; }

    // The text form, also the chip's identity: "type:json", "app:Firefox", "is:secret".
    QString id() const;

    // `appName` gives the display name of a source identifier (empty when it has none).
    bool matches(const ClipItem &item, const std::function<QString(const std::optional<QString> &)> &appName) const;

    // One word to a chip, or none when it is not a chip word.
    static std::optional<FilterToken> parse(const QString &word);

    struct Extraction
    {
        QList<FilterToken> tokens;
        QString rest;
        bool operator==(const Extraction &) const = default;
    };
    // The chips of the query's completed words (those followed by a space) and the text
    // that stays in the field; none when no word becomes a chip.
    static std::optional<Extraction> extract(const QString &query);

    bool operator==(const FilterToken &) const = default;
};

// Which clips a lower-cased type value selects: a rail word ("text", "code", "link",
// "image"/"img", "file"), an alias ("b64", "hex", "path", ...) or a content kind's name.
// None for a value that names no type.
std::optional<std::function<bool(const ClipItem &)>> typeMatcher(const QString &value);
