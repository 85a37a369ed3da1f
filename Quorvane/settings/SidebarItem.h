#pragma once

#include "design/Symbol.h"

#include <QAbstractButton>

// One entry of the settings sidebar: a symbol and a title, tinted and marked with an
// accent bar while selected. Checked means selected; a click never unchecks it.
class SidebarItem final : public QAbstractButton
{
    Q_OBJECT

public:
    SidebarItem(Symbol symbol, const QString &title, QWidget *parent = nullptr);

    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return {180, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override {}

private:
    Symbol m_symbol;
    bool m_hovering = false;
};
