#include "lock/PasswordDeviceOwnerAuthentication.h"

#include "lock/PasswordDialog.h"

#include <QApplication>
#include <QWindow>

PasswordDeviceOwnerAuthentication::PasswordDeviceOwnerAuthentication(std::unique_ptr<AccountPasswordCheck> check)
    : m_check(std::move(check))
{
}

PasswordDeviceOwnerAuthentication::~PasswordDeviceOwnerAuthentication()
{
    delete m_dialog;
}

bool PasswordDeviceOwnerAuthentication::canEvaluate()
{
    return m_check->isAvailable();
}

namespace {

// The window with the keyboard focus. Qt's focus window, since a widget's own
// activation can lag behind it.
QWidget *askingWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == focus)
            return widget;
    }
    return nullptr;
}

} // namespace

void PasswordDeviceOwnerAuthentication::evaluate(const QString &reason, std::function<void(Result)> reply)
{
    // A dialog with a parent is transient for it and window-modal when opened.
    auto *dialog = new PasswordDialog(reason, askingWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, reply = std::move(reply)](int code) {
        if (code != QDialog::Accepted) {
            reply(Result::cancelled);
            return;
        }
        m_check->check(dialog->takePassword(), [reply](AccountPasswordCheck::Result result) {
            reply(result == AccountPasswordCheck::Result::success ? Result::succeeded : Result::failed);
        });
    });
    // A click on the window it blocks gives that window the focus (the window manager
    // does not always hand it on): the typing must go to the prompt.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, dialog, [dialog](QWindow *focus) {
        if (focus && dialog->parentWidget() && focus == dialog->parentWidget()->windowHandle())
            QMetaObject::invokeMethod(
                dialog,
                [dialog] {
                    dialog->raise();
                    dialog->activateWindow();
                },
                Qt::QueuedConnection);
    });
    dialog->open();
    raisePrompt();
}

void PasswordDeviceOwnerAuthentication::raisePrompt()
{
    if (!m_dialog || !m_dialog->isVisible())
        return;
    m_dialog->raise();
    m_dialog->activateWindow();
}
