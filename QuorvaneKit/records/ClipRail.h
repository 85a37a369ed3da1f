#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// The five content rails of the panel's type rail. Behaves like an enum
// (ClipRail::code, switch, ==) and carries the stored raw value.
class ClipRail
{
public:
    // Declaration order is the order of allCases() and of the panel's rail.
    enum Case : quint8 { text, code, link, image, file };

    constexpr ClipRail(Case value = text) noexcept : m_value(value) { }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // The stored form of the `rail` column: exactly the case name.
    QString rawValue() const;
    // Exact, case-sensitive match of a raw value; none for anything else.
    static std::optional<ClipRail> fromRawValue(QStringView raw);
    static const QList<ClipRail> &allCases();

    // The rail of a clip: none for a guarded clip (sensitive or masked), image and
    // file by kind, text when there is no text, otherwise by what the text looks like
    // at `now` in `zone`.
    static std::optional<ClipRail> railFor(const QString &kind, const std::optional<QString> &text,
                                           bool guarded, const QDateTime &now, const QTimeZone &zone);

private:
    Case m_value;
};

inline size_t qHash(ClipRail rail, size_t seed = 0) noexcept
{
    return qHash(static_cast<uint>(rail.value()), seed);
}
