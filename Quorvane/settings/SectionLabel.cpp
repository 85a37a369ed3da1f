/*
 * Builds a caption from one themed label without margins; the text is upper-cased once, at
 * construction, and its letters are spaced slightly apart.
 */
#include "settings/SectionLabel.h"

#include "design/DesignStyle.h"

#include <QVBoxLayout>

SectionLabel::SectionLabel(const QString &text, QWidget *parent) : QWidget(parent)
{
    QFont font = DesignStyle::font(10, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedLabel(text.toUpper(), font, Theme::inkTertiary, this));
}
