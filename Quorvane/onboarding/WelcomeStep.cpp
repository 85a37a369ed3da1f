/*
 * Lays out the static welcome page: a framed logo, a title, a short text and a row of three chips,
 * all centred. Everything is built in the constructor, and no pointer is kept because nothing
 * changes later.
 */
#include "onboarding/WelcomeStep.h"

#include "design/DesignStyle.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "onboarding/CardFrame.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Returns a chip without a parent; the caller must put it into a layout that ends up on a widget,
// which then owns it.
QWidget *promiseChip(const QString &text, Symbol symbol)
{
    auto *chip = new CardFrame({6, Theme::fillSoft, 1, Theme::hairline, 1, false});
    chip->setFixedHeight(26);
    chip->setAccessibleName(text);
    auto *row = new QHBoxLayout(chip);
    // No vertical margins: the fixed height of 26 alone sets how tall the chip is.
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    auto *view = new SymbolView(symbol, 11, Theme::accent);
    view->setInset(0.5);
    row->addWidget(view);
    row->addWidget(new ThemedLabel(text, DesignStyle::font(11.5, QFont::Normal, true), Theme::ink));
    return chip;
}

} // namespace

WelcomeStep::WelcomeStep(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addSpacing(6);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // near the middle.
    column->addStretch(1);

    auto *logo = new CardFrame({18, Theme::accentTint, 1, Theme::accent, 0.35, false});
    logo->setFixedSize(84, 84);
    auto *logoLayout = new QVBoxLayout(logo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    auto *shield = new SymbolView(Symbol::shieldLefthalfFilled, 40, Theme::accent);
    shield->setInset(0.5);
    logoLayout->addWidget(shield, 0, Qt::AlignCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    column->addWidget(new ThemedLabel(tr("Welcome to Quorvane"), DesignStyle::font(26, QFont::DemiBold), Theme::ink),
                      0, Qt::AlignHCenter);
    auto *text = new ThemedLabel(tr("Your clipboard history stays on this computer, encrypted, and your keys are "
                                    "guarded before they are saved."),
                                 DesignStyle::font(14), Theme::inkSecondary);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // A fixed width makes the text wrap at the same place however wide the step is.
    text->setFixedWidth(420);
    column->addWidget(text, 0, Qt::AlignHCenter);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(promiseChip(tr("No cloud"), Symbol::icloudSlash));
    chips->addWidget(promiseChip(tr("Encrypted vault"), Symbol::lockFill));
    chips->addWidget(promiseChip(tr("Zero telemetry"), Symbol::eyeSlash));
    column->addSpacing(6);
    // Until this call the chips have no parent; adding their layout to the column hands them to
    // the step.
    column->addLayout(chips);
    // Must follow addLayout, since setAlignment only finds a layout that is already among the
    // column's items.
    column->setAlignment(chips, Qt::AlignHCenter);
    column->addStretch(1);
}
