#pragma once

#include "platform/ApplicationCatalog.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

class ChipRemoveButton;
class QAbstractButton;

// The chip of one excluded application: its icon and name (from its desktop entry when
// it is installed, dimmed with a dashed frame when not) and a remove button that shows
// while the pointer is over the chip or the chip has the keyboard focus. Delete or
// Backspace on a focused chip removes it too.
class AppChip final : public QWidget
{
    Q_OBJECT

public:
    // `entry` is the installed application's, none when it is not installed.
    AppChip(const QString &bundleID, const std::optional<ApplicationEntry> &entry, QWidget *parent = nullptr);

    QString bundleID() const { return m_bundleID; }
    QString name() const { return m_name; }
    bool isInstalled() const { return m_installed; }
    bool hovering() const { return m_hovering; }
    QAbstractButton *removeButton() const;

    // The installed application's name, else the name of a known password manager,
    // else the identifier itself.
    static QString displayName(const QString &bundleID, const std::optional<ApplicationEntry> &entry);
    // Names of the default excluded applications, for when they are not installed.
    static std::optional<QString> knownAppName(const QString &bundleID);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void removeRequested(const QString &bundleID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovering(bool hovering);
    bool showsRemove() const { return m_hovering || hasFocus(); }

    QString m_bundleID;
    QString m_name;
    bool m_installed;
    QIcon m_icon;
    QFont m_font;
    bool m_hovering = false;
    ChipRemoveButton *m_remove;
};
