#pragma once

#include "platform/AccountPasswordCheck.h"
#include "platform/DeviceOwnerAuthentication.h"

#include <QPointer>

#include <memory>

class PasswordDialog;

// The account password, asked in our own dialog and checked by the system off the main
// thread (PAM on Linux). Available when that check is. The dialog belongs to the window
// that asked (the one with the focus): modal to it and kept above it, so the typing
// cannot go to that window instead.
class PasswordDeviceOwnerAuthentication final : public DeviceOwnerAuthentication
{
public:
    explicit PasswordDeviceOwnerAuthentication(std::unique_ptr<AccountPasswordCheck> check);
    ~PasswordDeviceOwnerAuthentication() override;

    bool canEvaluate() override;
    void evaluate(const QString &reason, std::function<void(Result)> reply) override;
    void raisePrompt() override;

private:
    std::unique_ptr<AccountPasswordCheck> m_check;
    QPointer<PasswordDialog> m_dialog;
};
