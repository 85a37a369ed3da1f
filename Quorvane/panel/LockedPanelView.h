#pragma once

#include <QWidget>

class ThemedLabel;
class PanelViewModel;
class UnlockButton;

// Shown in place of the history while the panel lock is engaged: the shield, the
// titles, the unlock button, why the last attempt failed, and a footer of key hints.
// Only Return (unlock) and Escape (close) act; the window swallows every other key.
class LockedPanelView final : public QWidget
{
    Q_OBJECT

public:
    explicit LockedPanelView(PanelViewModel &model, QWidget *parent = nullptr);

    // The failure message as shown; a single invisible space when there is none.
    QString failureText() const;

private:
    void refresh();
    void watchLock();

    PanelViewModel &m_model;
    UnlockButton *m_button = nullptr;
    ThemedLabel *m_failure = nullptr;
    QMetaObject::Connection m_lockConnection;
};
