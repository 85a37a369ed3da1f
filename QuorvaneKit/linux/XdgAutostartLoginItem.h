#pragma once

#include "platform/LoginItem.h"

#include <QString>
#include <QStringList>

// The login item as an XDG autostart entry, "app.quorvane.Quorvane.desktop" in the
// user's autostart folder. Enabled only when the entry is there, neither hidden nor
// switched off, and its command runs this program.
class XdgAutostartLoginItem final : public LoginItem
{
public:
    // `folder` defaults to "$XDG_CONFIG_HOME/autostart", `executable` to this program.
    explicit XdgAutostartLoginItem(QString folder = {}, QString executable = {});

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;
    // The Exec value that runs `program` with no arguments: the path quoted as the
    // desktop-entry specification asks, with the escapes of a string value.
    static QString execValue(const QString &program);
    // The arguments an Exec value stands for; empty when it is malformed.
    static QStringList execArguments(const QString &value);
    // An absolute path as a string value (TryExec's): backslash, line breaks and tabs escaped.
    static QString stringValue(const QString &text);

private:
    QString m_folder;
    QString m_executable;
};
