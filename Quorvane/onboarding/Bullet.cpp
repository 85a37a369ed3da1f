/*
 * Lays out a check mark beside a label that takes the remaining width and wraps.
 */
#include "onboarding/Bullet.h"

#include "design/DesignStyle.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>

Bullet::Bullet(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto *check = new SymbolView(Symbol::checkmark, 10, Theme::accent);
    check->setInset(0.5);
    check->setContentsMargins(0, 0, 0, 0);
    // Without the top alignment the mark, which has a fixed height, would sit at the middle of a
    // text that wraps to several lines.
    row->addWidget(check, 0, Qt::AlignTop);
    row->setAlignment(check, Qt::AlignTop);
    m_label = new ThemedLabel(text, DesignStyle::font(13), Theme::ink);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    // The check sits on the first line of the text.
    check->setFixedSize(10, 10 + 3 + 3);
    setAccessibleName(text);
}
