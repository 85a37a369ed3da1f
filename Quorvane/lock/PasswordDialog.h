#pragma once

#include <QByteArray>
#include <QDialog>

class QLineEdit;

// Asks for the account password, showing why it is asked. The password leaves the
// dialog once, through takePassword, which wipes what the dialog held. A dialog opened
// for a window goes with it: the program hiding or closing that window cancels it.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(const QString &reason, QWidget *parent = nullptr);
    ~PasswordDialog() override;

    // The typed password as UTF-8; the field is emptied and its text overwritten.
    QByteArray takePassword();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wipeField();

    QLineEdit *m_password = nullptr;
};
