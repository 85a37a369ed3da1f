/*
 * Stacks an eyebrow, a title and an optional subtitle in one column that takes the width it is
 * offered.
 */
#include "onboarding/StepHeader.h"

#include "design/DesignStyle.h"
#include "design/ThemedLabel.h"

#include <QVBoxLayout>

StepHeader::StepHeader(const QString &eyebrow, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont eyebrowFont = DesignStyle::font(10, QFont::Normal, true);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    // The font does the upper-casing when drawing, so the label's text keeps the case it was
    // given.
    eyebrowFont.setCapitalization(QFont::AllUppercase);
    column->addWidget(new ThemedLabel(eyebrow, eyebrowFont, Theme::inkTertiary));
    m_title = new ThemedLabel(title, DesignStyle::font(22, QFont::DemiBold), Theme::ink);
    column->addWidget(m_title);
    // An empty subtitle gets no label, so it adds no further 6 pixels of spacing.
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new ThemedLabel(subtitle, DesignStyle::font(13), Theme::inkSecondary);
        subtitleLabel->setWordWrap(true);
        column->addWidget(subtitleLabel);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
