#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What the text of a clip is. Behaves like an enum (ContentKind::json, switch, ==)
// and carries the stored raw value, the list badge and the icon name.
class ContentKind
{
public:
    // Declaration order is the order of allCases().
    enum Case : quint8 { json, jwt, url, base64, timestamp, color, uuid, email, filePath, code, plainText };

    constexpr ContentKind(Case value = plainText) noexcept : m_value(value) { }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // The stored form: exactly the case name ("filePath", "plainText").
    QString rawValue() const;
    // Exact, case-sensitive match of a raw value; none for anything else.
    static std::optional<ContentKind> fromRawValue(QStringView raw);
    static const QList<ContentKind> &allCases();

    // Short fixed label for list rows and chips; not translated.
    QString badge() const;
    // Name of the kind's icon in the symbol set the views map to theme icons.
    QString symbolName() const;

private:
    Case m_value;
};

inline size_t qHash(ContentKind kind, size_t seed = 0) noexcept
{
    return qHash(static_cast<uint>(kind.value()), seed);
}
