#include "onboarding/WelcomeStep.h"

#include "onboarding/CardFrame.h"
#include "onboarding/SymbolView.h"
#include "settings/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget *promiseChip(const QString &text, const QString &symbol)
{
    auto *chip = new CardFrame({6, Theme::fillSoft, 1, Theme::hairline, 1, false});
    chip->setFixedHeight(26);
    chip->setAccessibleName(text);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, 11, Theme::accent));
    row->addWidget(new ThemedLabel(text, SettingsStyle::font(11.5, QFont::Normal, true), Theme::ink));
    return chip;
}

} // namespace

WelcomeStep::WelcomeStep(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addSpacing(6);
    column->addStretch(1);

    auto *logo = new CardFrame({18, Theme::accentTint, 1, Theme::accent, 0.35, false});
    logo->setFixedSize(84, 84);
    auto *logoLayout = new QVBoxLayout(logo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->addWidget(new SymbolView(QStringLiteral("shield.lefthalf.filled"), 40, Theme::accent), 0,
                          Qt::AlignCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    column->addWidget(new ThemedLabel(tr("Welcome to Quorvane"), SettingsStyle::font(26, QFont::DemiBold), Theme::ink),
                      0, Qt::AlignHCenter);
    auto *text = new ThemedLabel(tr("Your clipboard history stays on this computer, encrypted, and your keys are "
                                    "guarded before they are saved."),
                                 SettingsStyle::font(14), Theme::inkSecondary);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    text->setFixedWidth(420);
    column->addWidget(text, 0, Qt::AlignHCenter);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(promiseChip(tr("No cloud"), QStringLiteral("icloud.slash")));
    chips->addWidget(promiseChip(tr("Encrypted vault"), QStringLiteral("lock.fill")));
    chips->addWidget(promiseChip(tr("Zero telemetry"), QStringLiteral("eye.slash")));
    column->addSpacing(6);
    column->addLayout(chips);
    column->setAlignment(chips, Qt::AlignHCenter);
    column->addStretch(1);
}
