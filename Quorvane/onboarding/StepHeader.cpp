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
    eyebrowFont.setCapitalization(QFont::AllUppercase);
    m_eyebrow = new ThemedLabel(eyebrow, eyebrowFont, Theme::inkTertiary);
    column->addWidget(m_eyebrow);
    m_title = new ThemedLabel(title, DesignStyle::font(22, QFont::DemiBold), Theme::ink);
    column->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new ThemedLabel(subtitle, DesignStyle::font(13), Theme::inkSecondary);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
