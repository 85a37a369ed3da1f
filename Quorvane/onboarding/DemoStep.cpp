/*
 * Builds the header, the key card, the arrow and the detection card once, then keeps them in step
 * with the model. Clicks go straight to the model's copyDemoKey and feedDemoKey. The answer comes
 * back through its signals, which call showHeader, showPhase and showCopyState. These read the
 * model's current state instead of taking it as arguments, so each can be called again at any
 * time, and the constructor calls all three to draw the first state. The part below the detection
 * card's title is replaced as a whole, and the pointers into it are reset with it.
 */
#include "onboarding/DemoStep.h"

#include "design/DesignStyle.h"
#include "design/MonoTag.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "onboarding/CardFrame.h"
#include "onboarding/NumberBadge.h"
#include "onboarding/ProtectedRow.h"
#include "onboarding/SampleKeyText.h"
#include "onboarding/StepHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Returned without a parent: the layout it is added to gives it one, and with it an owner.
CardFrame *card()
{
    return new CardFrame({10, Theme::windowBackground, 1, Theme::hairline, 1, false});
}

ThemedLabel *wrapped(const QString &text, qreal size, ThemeColor color, bool monospaced = false)
{
    auto *label = new ThemedLabel(text, DesignStyle::font(size, QFont::Normal, monospaced), color);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The model is held by reference and must outlive the step. The signals are connected with this as
// context, so they stop when the step goes.
DemoStep::DemoStep(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // A layout of its own keeps the header's place at the top, so showHeader can replace the
    // header without touching the cards below.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    cards->setAlignment(Qt::AlignTop);

    // 1: the key to copy.
    CardFrame *keyCard = card();
    keyCard->setFixedWidth(226);
    auto *keyColumn = new QVBoxLayout(keyCard);
    keyColumn->setContentsMargins(14, 14, 14, 14);
    keyColumn->setSpacing(10);
    auto *keyTitle = new QHBoxLayout;
    keyTitle->setSpacing(6);
    keyTitle->addWidget(new NumberBadge(QStringLiteral("1")));
    keyTitle->addWidget(new MonoTag(tr("Example · fake"), Theme::amber, Theme::amberTint));
    keyTitle->addStretch(1);
    keyColumn->addLayout(keyTitle);
    m_keyText = new SampleKeyText(OnboardingModel::sampleKey());
    // A copy asked for in the key text takes the same path as the button, so the model does the
    // copying in both cases.
    connect(m_keyText, &SampleKeyText::copyRequested, &m_model, &OnboardingModel::copyDemoKey);
    keyColumn->addWidget(m_keyText);
    auto *copyRow = new QHBoxLayout;
    copyRow->setSpacing(8);
    // Text, symbol and enabled state are filled in by showCopyState before the constructor ends.
    m_copy = new PrimaryButton(QString());
    m_copy->setDisabledOpacity(0.45);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, &m_model, &OnboardingModel::copyDemoKey);
    copyRow->addWidget(m_copy);
    auto *hint = wrapped(tr("or select it and press Ctrl+C"), 10.5, Theme::inkTertiary, true);
    // "Ctrl+C" is longer than the symbol it stands for: the hint takes the lines it needs.
    copyRow->addWidget(hint, 1);
    keyColumn->addLayout(copyRow);
    cards->addWidget(keyCard, 0, Qt::AlignTop);

    auto *arrowColumn = new QVBoxLayout;
    // The top margin places the arrow: 64 pixels down it starts a little above the middle of a
    // card of the minimum height, 150. The stretch below keeps it there when the cards grow.
    arrowColumn->setContentsMargins(0, 64, 0, 0);
    auto *arrow = new SymbolView(Symbol::arrowRight, 12, Theme::inkTertiary);
    arrow->setInset(0.5);
    arrowColumn->addWidget(arrow);
    arrowColumn->addStretch(1);
    cards->addLayout(arrowColumn);

    // 2: what the guard did with it.
    CardFrame *detectionCard = card();
    detectionCard->setMinimumHeight(150);
    // Kept as a member because showPhase adds each new phase block to it, under the title row.
    m_detection = new QVBoxLayout(detectionCard);
    m_detection->setContentsMargins(14, 14, 14, 14);
    m_detection->setSpacing(12);
    m_detection->setAlignment(Qt::AlignTop);
    auto *detectionTitle = new QHBoxLayout;
    detectionTitle->setSpacing(6);
    detectionTitle->addWidget(new NumberBadge(QStringLiteral("2")));
    detectionTitle->addWidget(new ThemedLabel(tr("What Quorvane does"), DesignStyle::font(12, QFont::DemiBold),
                                              Theme::ink));
    detectionTitle->addStretch(1);
    // The stretch can shrink to nothing; this spacing still holds the title and the tag apart.
    detectionTitle->addSpacing(4);
    m_blocked = new MonoTag(tr("Blocked"), Theme::accent, Theme::accentTint);
    detectionTitle->addWidget(m_blocked);
    m_detection->addLayout(detectionTitle);
    // With the key card fixed at 226 pixels, the stretch of 1 gives this card the width that is
    // left.
    cards->addWidget(detectionCard, 1, Qt::AlignTop);

    // Joining the column's layout makes this widget the parent of both cards and the arrow.
    column->addLayout(cards);
    column->addStretch(1);

    // A phase change touches all three parts; the two signals below each touch only one.
    connect(&m_model, &OnboardingModel::demoPhaseChanged, this, [this] {
        showHeader();
        showPhase();
        showCopyState();
    });
    connect(&m_model, &OnboardingModel::demoCopiedChanged, this, &DemoStep::showCopyState);
    connect(&m_model, &OnboardingModel::showFeedFallbackChanged, this, &DemoStep::showPhase);
    // The connections report later changes only, so the state the model is already in is drawn
    // here.
    showHeader();
    showPhase();
    showCopyState();
}

// Rebuilds the header only when the demonstration enters or leaves the destroyed phase. The stored
// value starts empty, which equals neither true nor false, so the first call always builds one.
// Going from waiting to running compares false with false and keeps the header.
void DemoStep::showHeader()
{
    const bool destroyed = m_model.demoPhase().isDestroyed();
    if (m_headerForDestroyed == destroyed)
        return;
    m_headerForDestroyed = destroyed;
    delete m_header;
    // Two distinct headers: reaching the end replaces the first by the second.
    m_header = destroyed ? new StepHeader(tr("4 / 5 · Secret Guard"), tr("That’s it. Real keys vanish the same way."),
                                          tr("Nothing from this demo was saved or indexed."))
                         : new StepHeader(tr("4 / 5 · Secret Guard"), tr("Watch a key self-destruct"),
                                          tr("Copy the fake key below. Quorvane spots it, hides it and counts down to "
                                             "erase it."));
    m_headerSlot->addWidget(m_header);
    // Read first, as it is drawn first, though made after the cards.
    m_header->lower();
}

// The label follows demoCopied, but the enabled state follows the phase. A key that is copied but
// not yet caught shows "Copied" on a button that can still be pressed; it is disabled once the
// phase is no longer waiting.
void DemoStep::showCopyState()
{
    const bool copied = m_model.demoCopied();
    m_copy->setText(copied ? tr("Copied") : tr("Copy"));
    m_copy->setSymbol(copied ? Symbol::checkmark : Symbol::docOnDoc);
    m_copy->setAccessibleName(m_copy->text());
    m_copy->setEnabled(m_model.demoPhase().isWaiting());
    m_blocked->setVisible(m_model.demoPhase().isRunning());
}

// Replaces the whole phase block by one built for the current phase. It also runs when only the
// fallback offer changes; a countdown rebuilt then goes on from the same deadline, since that
// comes from the model.
void DemoStep::showPhase()
{
    // The feed button may be what got here: its handler returns before it goes.
    if (m_phaseBlock) {
        // The old block stays in the layout until it is deleted; hidden, it takes no room beside
        // the new one.
        m_phaseBlock->hide();
        m_phaseBlock->deleteLater();
    }
    // Both belong to the old block, so they are cleared before they can dangle. Only the matching
    // phase below sets one again.
    m_feed = nullptr;
    m_protected = nullptr;
    m_phaseBlock = new QWidget;
    auto *block = new QVBoxLayout(m_phaseBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    const OnboardingModel::DemoPhase phase = m_model.demoPhase();
    if (phase.isWaiting()) {
        block->addWidget(wrapped(tr("Waiting for you to copy the key…"), 12.5, Theme::inkSecondary));
        if (m_model.showFeedFallback()) {
            block->addWidget(wrapped(tr("Nothing detected? You can skip the clipboard and feed the key straight to the "
                                        "scanner."),
                                     12, Theme::inkTertiary));
            m_feed = new OutlineButton(tr("Feed it directly"), OutlineButtonStyle::window().tinted(Theme::accent));
            m_feed->setAutoDefault(false);
            connect(m_feed, &QPushButton::clicked, &m_model, &OnboardingModel::feedDemoKey);
            block->addWidget(m_feed, 0, Qt::AlignLeft);
        }
    } else if (phase.isRunning()) {
        // The masked parts and the rule name have no change signal of their own, so the model must
        // have set them before it announces the running phase.
        m_protected = new ProtectedRow(m_model.demoMaskedPrefix(), m_model.demoMaskedSuffix(), m_model.demoRuleName(),
                                       phase.deadline, OnboardingModel::demoSeconds, m_model.clock());
        block->addWidget(m_protected);
        if (!m_model.demoRuleName().isEmpty())
            block->addWidget(wrapped(tr("Detected: %1").arg(m_model.demoRuleName()), 10.5, Theme::inkSecondary, true));
        // The 10 is written into the text, while the row above counts with demoSeconds: change
        // both together.
        block->addWidget(wrapped(tr("Demo is sped up to 10 s; real default is 30 s"), 10.5, Theme::inkTertiary, true));
    } else {
        auto *destroyedRow = new CardFrame({7, std::nullopt, 1, Theme::stroke, 1, true});
        destroyedRow->setFixedHeight(34);
        auto *row = new QHBoxLayout(destroyedRow);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(8);
        auto *shield = new SymbolView(Symbol::checkmarkShieldFill, 13, Theme::accent);
        shield->setInset(0.5);
        row->addWidget(shield);
        row->addWidget(new ThemedLabel(tr("Destroyed"), DesignStyle::font(12, QFont::Medium, true), Theme::ink));
        row->addStretch(1);
        row->addWidget(new ThemedLabel(tr("0:00"), DesignStyle::font(11, QFont::Normal, true), Theme::inkTertiary));
        block->addWidget(destroyedRow);
        block->addWidget(wrapped(tr("Gone from history, search and the clipboard."), 12, Theme::inkSecondary));
    }
    // This puts the block in the same window as the Copy button, which setTabOrder below requires.
    m_detection->addWidget(m_phaseBlock);
    // Reached by Tab after the key card's Copy, where it is drawn, not after the bar.
    if (m_feed)
        QWidget::setTabOrder(m_copy, m_feed);
    // Shown now rather than on the next turn of the event loop, so its countdown runs
    // from the first moment.
    if (isVisible())
        m_phaseBlock->show();
}

// findChildren also goes into nested widgets, so the parent check keeps only labels placed
// directly in the block. In the destroyed phase that leaves out "Destroyed" and "0:00", which sit
// in the inner row, and returns just the sentence below it.
QStringList DemoStep::phaseTexts() const
{
    QStringList texts;
    if (!m_phaseBlock)
        return texts;
    for (const QLabel *label : m_phaseBlock->findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->parentWidget() == m_phaseBlock)
            texts.append(label->text());
    return texts;
}
