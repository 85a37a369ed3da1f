/*
 * Shows fixed text about clipboard access and below it a card that depends on the model's
 * clipboardResult. cardLook turns a result into symbol, colours and message, or into nothing;
 * showResult runs once from the constructor and again on clipboardResultChanged, and rebuilds the
 * card instead of altering it. m_card and m_message are set and cleared together, so both are null
 * while there is no card.
 */
#include "onboarding/ClipboardStep.h"

#include "design/DesignStyle.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "onboarding/Bullet.h"
#include "onboarding/CardFrame.h"
#include "onboarding/StepHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The parts of the card that differ by result. The one color serves the symbol and the border, and
// fillOpacity stays 1 unless a case gives it, as denied does with 0.12.
struct CardLook
{
    Symbol symbol;
    ThemeColor color;
    QString message;
    ThemeColor fill;
    qreal fillOpacity = 1;
};

// An empty result means no card at all. As a free function this has no tr of its own, so it
// borrows ClipboardStep's, which also files the strings under that class for translation.
std::optional<CardLook> cardLook(OnboardingModel::ClipboardResult result)
{
    using Result = OnboardingModel::ClipboardResult;
    switch (result) {
    case Result::notChecked:
        return std::nullopt;
    case Result::pending:
        return CardLook{Symbol::clock, Theme::inkSecondary,
                        ClipboardStep::tr("Waiting for your answer in the system prompt."), Theme::fillSoft};
    case Result::allowed:
    case Result::unavailable:
        return CardLook{Symbol::checkmarkCircleFill, Theme::accent,
                        ClipboardStep::tr("Clipboard access is on. Quorvane can guard your copies."), Theme::accentTint};
    case Result::ask:
        return CardLook{Symbol::exclamationmarkTriangleFill, Theme::amber,
                        ClipboardStep::tr("The system will ask on every copy. Change it to “Always Allow” in system "
                                          "settings."),
                        Theme::amberTint};
    case Result::denied:
        return CardLook{Symbol::xmarkOctagonFill, Theme::danger,
                        ClipboardStep::tr("Will run in restricted mode: no background capture. You can still continue "
                                          "and change this later."),
                        Theme::danger, 0.12};
    }
    // Reached only by a value that no case names; it shows no card, like notChecked.
    return std::nullopt;
}

} // namespace

ClipboardStep::ClipboardStep(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new StepHeader(tr("2 / 5 · Clipboard access"), tr("Allow clipboard access"),
                                     tr("Quorvane reads what you copy to keep your history and to catch secrets "
                                        "before they are saved.")));
    auto *bullets = new QVBoxLayout;
    bullets->setSpacing(9);
    // Linux has no clipboard permission to grant, so the first line says so instead of
    // preparing the user for a prompt.
    bullets->addWidget(new Bullet(tr("The system asks no permission for the clipboard, so there is nothing to allow "
                                     "here.")));
    bullets->addWidget(new Bullet(tr("Quorvane checks what kind of content it is before reading it, and skips "
                                     "password managers.")));
    bullets->addWidget(new Bullet(tr("Content stays on this computer, encrypted.")));
    column->addLayout(bullets);
    column->addStretch(1);
    connect(&m_model, &OnboardingModel::clipboardResultChanged, this, &ClipboardStep::showResult);
    showResult();
}

QString ClipboardStep::statusMessage() const
{
    return m_message ? m_message->text() : QString();
}

void ClipboardStep::showResult()
{
    if (m_card) {
        // Deleted at once, so the old card has left the layout before a new one is inserted. The
        // message label is its child and goes with it, which is why m_message is cleared too.
        delete m_card;
        m_card = nullptr;
        m_message = nullptr;
    }
    const std::optional<CardLook> look = cardLook(m_model.clipboardResult());
    if (!look)
        return;
    m_card = new CardFrame({8, look->fill, look->fillOpacity, look->color, 0.4, false});
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *symbol = new SymbolView(look->symbol, 13, look->color);
    symbol->setInset(0.5);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_message = new ThemedLabel(look->message, DesignStyle::font(12.5), Theme::ink);
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    row->addSpacing(8);
    m_card->setAccessibleName(look->message);
    // The cast holds because the constructor installed a QVBoxLayout on this widget.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Item 0 is the header and item 1 the bullets, so index 2 puts the card between the bullets
    // and the stretch. Adding an item above them in the constructor means changing this number.
    column->insertWidget(2, m_card);
}
