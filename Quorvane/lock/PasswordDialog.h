#pragma once

#include <QByteArray>
#include <QDialog>

class QLineEdit;

// Asks for the account password, showing why it is asked. The password leaves the
// dialog once, through takePassword, which wipes what the dialog held.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(const QString &reason, QWidget *parent = nullptr);
    ~PasswordDialog() override;

    // The typed password as UTF-8; the field is emptied and its text overwritten.
    QByteArray takePassword();

private:
    void wipeField();

    QLineEdit *m_password = nullptr;
};
