#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A strict reader of absolute URIs (RFC 3986 syntax): any character a URI may not
// hold, a malformed percent escape, port or IP literal rejects the text.
struct URIComponents
{
    QString scheme;
    // Present when the URI has an authority; percent escapes decoded, an IP
    // literal without its brackets. Empty for "file:///x".
    std::optional<QString> host;

    static std::optional<URIComponents> parse(QStringView text);

    bool operator==(const URIComponents &) const = default;
};
