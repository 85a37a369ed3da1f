#pragma once

#include <QString>

#include <stdexcept>

// Why registering or unregistering the login item failed, in the system's own words.
class LoginItemError : public std::runtime_error
{
public:
    explicit LoginItemError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

// Whether the program starts when the user signs in. Main thread only.
class LoginItem
{
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Both throw LoginItemError when the change could not be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};
