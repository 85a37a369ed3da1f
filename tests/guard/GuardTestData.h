#pragma once

#include <QString>

#include <cstdint>

// Deterministic stand-ins for keys and tokens: no real secret appears in the tests.
namespace GuardTestData {

// n letters and digits, mixed in case, from a fixed seed.
inline QString alnum(qsizetype n, std::uint32_t seed = 1)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(n);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (qsizetype i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        out.append(QLatin1Char(alphabet[(state >> 16) % 62]));
    }
    // Make sure each class is present, so validators that want a digit get one.
    if (n >= 3) {
        out[0] = QLatin1Char('Q');
        out[1] = QLatin1Char('7');
        out[2] = QLatin1Char('m');
    }
    return out;
}

// n letters only.
inline QString letters(qsizetype n, std::uint32_t seed = 1)
{
    QString out = alnum(n, seed);
    for (QChar &c : out) {
        if (c.isDigit())
            c = QLatin1Char(char('g' + (c.unicode() - u'0')));
    }
    return out;
}

// The Luhn check digit that completes the given digits.
inline QString withCheckDigit(const QString &digits)
{
    int sum = 0;
    bool doubled = true; // the digit left of the check digit is doubled
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int value = digits.at(i).unicode() - u'0';
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return digits + QString::number((10 - sum % 10) % 10);
}

// A valid-Luhn number of the given length that starts with the given digits.
inline QString cardNumber(const QString &start, qsizetype length)
{
    QString digits = start;
    int next = 3;
    while (digits.size() < length - 1) {
        digits.append(QChar(u'0' + next));
        next = (next + 7) % 10;
    }
    return withCheckDigit(digits);
}

// {"alg":"HS256","typ":"JWT"} . {"sub":"1234567890"} . signature
inline QString jwtSample()
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.")
        + alnum(43, 9);
}

inline QString pemBlock()
{
    return QStringLiteral("-----BEGIN PRIVATE KEY-----\n") + alnum(64, 3) + QLatin1Char('\n') + alnum(40, 4)
        + QStringLiteral("==\n-----END PRIVATE KEY-----");
}

} // namespace GuardTestData
