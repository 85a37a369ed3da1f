#include "settings/SettingRow.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/ThemedLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

bool showsOwnText(const QWidget *control)
{
    if (qobject_cast<const QLabel *>(control))
        return true;
    const auto *button = qobject_cast<const QAbstractButton *>(control);
    return button && !button->text().isEmpty();
}

} // namespace

SettingRow::SettingRow(const QString &title, const QString &description, QWidget *control, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new HLine(false, this));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 18, 0, 18);
    row->setSpacing(28);

    auto *labels = new QWidget(this);
    labels->setFixedWidth(190);
    auto *column = new QVBoxLayout(labels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *titleLabel = new ThemedLabel(title, DesignStyle::font(13, QFont::Medium), Theme::ink, labels);
    // A title longer than the column in the desktop's font wraps rather than being cut.
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    if (!description.isEmpty()) {
        auto *text = new ThemedLabel(description, DesignStyle::font(12), Theme::inkSecondary, labels);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addStretch();
    row->addWidget(labels, 0, Qt::AlignTop);

    control->setParent(this);
    // A control that shows its own words (a figure, a version, a button's title) is
    // heard by them; only one without any is named after the row.
    if (control->accessibleName().isEmpty() && !showsOwnText(control))
        control->setAccessibleName(title);
    row->addWidget(control, 1, Qt::AlignTop);
    // Takes what a fixed-size control leaves, so it stays at the leading edge.
    row->addStretch(0);
    outer->addLayout(row);
}
