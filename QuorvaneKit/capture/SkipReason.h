#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Why a pasteboard change is skipped before its content is read. Behaves like an enum
// (SkipReason::concealed, switch, ==) and carries the raw value that is logged and
// recorded in the guard log.
class SkipReason
{
public:
    enum Case : quint8 { concealed, transient, internal };

    constexpr SkipReason(Case value) noexcept : m_value(value) { }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // "concealed", "transient" or "internal".
    QString rawValue() const;
    // Exact, case-sensitive match of a raw value; none for anything else.
    static std::optional<SkipReason> fromRawValue(QStringView raw);

    // The reason a change with these types is skipped, if any: either private marker
    // first (the program's own write), then the concealed marker, then the transient one.
    static std::optional<SkipReason> classify(const QStringList &types);

private:
    Case m_value;
};

inline size_t qHash(SkipReason reason, size_t seed = 0) noexcept
{
    return qHash(static_cast<uint>(reason.value()), seed);
}
