#pragma once

#include "platform/DeviceOwnerAuthentication.h"
#include "platform/linux/PamAuthenticator.h"

#include <QPointer>

class PasswordDialog;

// The account password, asked in our own dialog and checked by the program's PAM
// service off the main thread. Available when that service is installed. The dialog
// belongs to the window that asked (the one with the focus): modal to it and kept
// above it, so the typing cannot go to that window instead.
class PamDeviceOwnerAuthentication final : public DeviceOwnerAuthentication
{
public:
    // The program's own service in /etc/pam.d.
    PamDeviceOwnerAuthentication();
    explicit PamDeviceOwnerAuthentication(
        PamAuthenticator::Service service,
        std::chrono::milliseconds timeout = PamAuthenticator::defaultTimeout);
    ~PamDeviceOwnerAuthentication() override;

    bool canEvaluate() override;
    void evaluate(const QString &reason, std::function<void(Result)> reply) override;
    void raisePrompt() override;

private:
    PamAuthenticator m_pam;
    QPointer<PasswordDialog> m_dialog;
};
