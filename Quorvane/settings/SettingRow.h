#pragma once

#include <QString>
#include <QWidget>

// One labelled setting: a rule, then the title (and its description) in a 190-wide
// column beside the control.
class SettingRow final : public QWidget
{
    Q_OBJECT

public:
    // An empty description shows none. The row takes `control` over.
    SettingRow(const QString &title, const QString &description, QWidget *control, QWidget *parent = nullptr);

    QWidget *control() const { return m_control; }

private:
    QWidget *m_control;
};
