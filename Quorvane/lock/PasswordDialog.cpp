#include "lock/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

PasswordDialog::PasswordDialog(const QString &reason, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Quorvane"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAccessibleName(tr("Password"));

    auto *reasonLabel = new QLabel(reason, this);
    QFont bold = reasonLabel->font();
    bold.setWeight(QFont::DemiBold);
    reasonLabel->setFont(bold);
    reasonLabel->setWordWrap(true);

    auto *hint = new QLabel(tr("Enter your account password."), this);
    hint->setWordWrap(true);

    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(tr("Password"));
    m_password->setPlaceholderText(tr("Password"));
    m_password->setMinimumWidth(260);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(reasonLabel);
    layout->addWidget(hint);
    layout->addWidget(m_password);
    layout->addWidget(buttons);

    // A cancelled dialog must not keep the text either.
    connect(this, &QDialog::rejected, this, &PasswordDialog::wipeField);
    if (parent)
        parent->window()->installEventFilter(this);
}

bool PasswordDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Left on screen, the prompt would belong to nothing. A window the window manager
    // iconifies hides spontaneously and keeps its prompt.
    if (event->type() == QEvent::Hide && !event->spontaneous() && isVisible())
        reject();
    return QDialog::eventFilter(watched, event);
}

PasswordDialog::~PasswordDialog()
{
    wipeField();
}

QByteArray PasswordDialog::takePassword()
{
    QString text = m_password->text();
    wipeField();
    QByteArray password = text.toUtf8();
    // The field let go of its text above, so this copy owns the buffer it shared with
    // the field and overwriting it clears the field's old text too.
    if (!text.isEmpty())
        std::memset(static_cast<void *>(text.data()), 0, std::size_t(text.size()) * sizeof(QChar));
    return password;
}

void PasswordDialog::wipeField()
{
    // setText (unlike clear) also drops the field's undo history.
    QString text = m_password->text();
    m_password->setText(QString());
    if (!text.isEmpty())
        std::memset(static_cast<void *>(text.data()), 0, std::size_t(text.size()) * sizeof(QChar));
}
