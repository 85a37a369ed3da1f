/*
 * Stacks a title label over a subtitle label, 4 pixels apart, and leaves 16 pixels free at the
 * bottom so that a page can put its content straight underneath.
 */
#include "settings/PageHeader.h"

#include "design/DesignStyle.h"
#include "design/ThemedLabel.h"

#include <QVBoxLayout>

PageHeader::PageHeader(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(4);
    auto *titleLabel = new ThemedLabel(title, DesignStyle::font(20, QFont::DemiBold), Theme::ink, this);
    titleLabel->setAccessibleName(title);
    layout->addWidget(titleLabel);
    layout->addWidget(new ThemedLabel(subtitle, DesignStyle::font(12.5), Theme::inkSecondary, this));
}
