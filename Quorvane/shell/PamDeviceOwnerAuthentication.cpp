/*
 * Asks for a password in a dialog and turns the outcome into a reply: cancelled unless the dialog
 * is accepted, otherwise what the PAM check says.
 */
#include "shell/PamDeviceOwnerAuthentication.h"

#include "shell/PasswordDialog.h"

PamDeviceOwnerAuthentication::PamDeviceOwnerAuthentication() = default;

PamDeviceOwnerAuthentication::PamDeviceOwnerAuthentication(PamAuthenticator::Service service,
                                                           std::chrono::milliseconds timeout)
    : m_pam(std::move(service), timeout)
{
}

PamDeviceOwnerAuthentication::~PamDeviceOwnerAuthentication()
{
    // The dialog's handler captures this object, so an open dialog must not outlive it. The
    // QPointer is null once the dialog has deleted itself, and deleting null does nothing.
    delete m_dialog;
}

bool PamDeviceOwnerAuthentication::canEvaluate()
{
    return m_pam.serviceExists();
}

void PamDeviceOwnerAuthentication::evaluate(const QString &reason, std::function<void(Result)> reply)
{
    auto *dialog = new PasswordDialog(reason);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, reply = std::move(reply)](int code) {
        if (code != QDialog::Accepted) {
            reply(Result::cancelled);
            return;
        }
        // The callback holds its own copy of reply, as the dialog and its handler may be gone
        // before the check answers.
        m_pam.check(PamAuthenticator::currentUser(), dialog->takePassword(),
                    [reply](PamAuthenticator::Result result) {
                        // Every result but success becomes failed.
                        reply(result == PamAuthenticator::Result::success ? Result::succeeded
                                                                           : Result::failed);
                    });
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}
