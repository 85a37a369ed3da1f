#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <variant>

// One value bound to a statement parameter: NULL, an integer, a real, text or a blob.
// Converts implicitly from the matching C++ types so that argument lists read naturally:
// `{qint64(id), QStringLiteral("text"), std::optional<double>()}`.
class DatabaseValue
{
public:
    using Storage = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;

    DatabaseValue() : m_storage(nullptr) {}
    DatabaseValue(std::nullptr_t) : m_storage(nullptr) {}
    DatabaseValue(bool value) : m_storage(qint64(value ? 1 : 0)) {}
    DatabaseValue(int value) : m_storage(qint64(value)) {}
    DatabaseValue(long value) : m_storage(qint64(value)) {}
    DatabaseValue(long long value) : m_storage(qint64(value)) {}
    DatabaseValue(double value) : m_storage(value) {}
    DatabaseValue(const QString &value) : m_storage(value) {}
    DatabaseValue(const char *utf8) : m_storage(QString::fromUtf8(utf8)) {}
    DatabaseValue(const QByteArray &value) : m_storage(value) {}
    template <typename T>
    DatabaseValue(const std::optional<T> &value)
        : DatabaseValue(value ? DatabaseValue(*value) : DatabaseValue(nullptr))
    {
    }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_storage); }
    const Storage &storage() const { return m_storage; }

    bool operator==(const DatabaseValue &) const = default;

private:
    Storage m_storage;
};
