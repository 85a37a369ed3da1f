#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The text raw values of a small enumeration whose cases are 0, 1, 2, ... in order.
template <typename Enum, std::size_t N>
struct RawValueTable
{
    std::array<const char16_t *, N> names;

    QString rawValue(Enum value) const
    {
        return QString::fromUtf16(names[static_cast<std::size_t>(value)]);
    }

    // Exact and case-sensitive: "Day1" is not "day1".
    std::optional<Enum> fromRawValue(const QString &raw) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (raw == QStringView(names[i]))
                return static_cast<Enum>(i);
        }
        return std::nullopt;
    }

    std::array<Enum, N> allCases() const
    {
        std::array<Enum, N> cases{};
        for (std::size_t i = 0; i < N; ++i)
            cases[i] = static_cast<Enum>(i);
        return cases;
    }
};
