/*
 * Builds a page that compares pasting with copying and, below that, a status row that follows the
 * model. The constructor makes both tags and the explanation label once; showState then only
 * switches their visibility and text, first through a direct call and later on
 * accessibilityGrantedChanged. missingText reads back what showState last put in the label, while
 * tagText asks the model which tag applies.
 */
#include "onboarding/AccessibilityStep.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/MonoTag.h"
#include "design/StatusDot.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "onboarding/CardFrame.h"
#include "onboarding/StepHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A theme colour at one opacity in both appearances.
ThemeColor atOpacity(ThemeColor color, double opacity)
{
    // The colour is taken by value, so the caller's own copy keeps its opacities.
    color.darkOpacity = opacity;
    color.lightOpacity = opacity;
    return color;
}

QWidget *comparisonCard(bool highlighted, const QString &title, const QString &outcome, const QString &description)
{
    // The braces fill CardFrame::Look in order: radius 10, an opaque fill, then the border colour
    // with its opacity (accent at 0.45 when highlighted, hairline at 1.0 otherwise) and no dashes.
    auto *card = new CardFrame({10, Theme::windowBackground, 1, highlighted ? Theme::accent : Theme::hairline,
                                highlighted ? 0.45 : 1.0, false});
    // Title and description are joined into one name, such as "With access. Pastes straight into
    // the app you are using."
    card->setAccessibleName(title + QStringLiteral(". ") + description);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *mark = new SymbolView(highlighted ? Symbol::checkmarkCircleFill : Symbol::minusCircle, 12,
                                highlighted ? Theme::accent : Theme::inkTertiary);
    mark->setInset(0.5);
    heading->addWidget(mark);
    heading->addWidget(new ThemedLabel(title, DesignStyle::font(12.5, QFont::DemiBold), Theme::ink));
    heading->addStretch(1);
    column->addLayout(heading);

    auto *keys = new QHBoxLayout;
    keys->setSpacing(4);
    keys->addWidget(new KeyCap(QStringLiteral("Ctrl"), KeyCapStyle::key(10)));
    keys->addWidget(new KeyCap(QStringLiteral("↵"), KeyCapStyle::key(10)));
    auto *arrow = new SymbolView(Symbol::arrowRight, 10, Theme::inkTertiary);
    arrow->setInset(0.5);
    keys->addSpacing(3);
    keys->addWidget(arrow);
    keys->addSpacing(3);
    keys->addWidget(new ThemedLabel(outcome, DesignStyle::font(11.5, QFont::Medium, true),
                                    highlighted ? Theme::accent : Theme::amber));
    keys->addStretch(1);
    column->addLayout(keys);

    auto *text = new ThemedLabel(description, DesignStyle::font(12), Theme::inkSecondary);
    text->setWordWrap(true);
    column->addWidget(text);
    // Takes up the spare height, so in the card with the shorter text the content stays at the top
    // when the row makes both cards equally tall.
    column->addStretch(1);
    return card;
}

} // namespace

QString AccessibilityStep::obstacleText(AccessibilityTrust::Obstacle obstacle)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new obstacle. Until it gets a case, such a value falls through to the general sentence
    // at the end, as unknown does.
    switch (obstacle) {
    case AccessibilityTrust::Obstacle::noDisplay:
        return tr("This session has no X11 display to send Ctrl+V to. Quorvane copies instead; you paste yourself.");
    case AccessibilityTrust::Obstacle::waylandSession:
        return tr("This is a Wayland session, where Quorvane cannot send keys to other apps. It copies instead; you "
                  "paste yourself.");
    case AccessibilityTrust::Obstacle::noXTest:
        return tr("The X server lacks the XTEST extension that sending keys needs. Quorvane copies instead; you paste "
                  "yourself.");
    case AccessibilityTrust::Obstacle::unknown:
        break;
    }
    return tr("This session does not let Quorvane send keys. It copies instead; you paste yourself.");
}

AccessibilityStep::AccessibilityStep(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new StepHeader(tr("3 / 5 · Accessibility (optional)"), tr("Let Quorvane press Ctrl+V for you"),
                                     tr("Accessibility access is used only to send Ctrl+V to the app you are working "
                                        "in. No screen content is read.")));

    auto *comparison = new QHBoxLayout;
    comparison->setSpacing(12);
    comparison->addWidget(comparisonCard(true, tr("With access"), tr("pasted"),
                                         tr("Pastes straight into the app you are using.")),
                          1);
    comparison->addWidget(comparisonCard(false, tr("Without access"), tr("copied"),
                                         tr("Copies only. You press Ctrl+V yourself.")),
                          1);
    column->addLayout(comparison);

    // The row needs a widget of its own: showState reaches it as the dot's parent to set the
    // accessible name for the whole row.
    auto *status = new QWidget;
    auto *row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_dot = new StatusDot(StatusDot::Level::warn);
    m_dot->setFixedSize(8, 8);
    row->addWidget(m_dot);
    row->addWidget(new ThemedLabel(tr("Accessibility"), DesignStyle::font(13, QFont::Medium), Theme::ink));
    // Both tags stay in the row for good and showState shows one of them; a layout skips hidden
    // widgets, so the other leaves no gap.
    m_granted = new MonoTag(tr("Granted"), Theme::accent, atOpacity(Theme::accent, 0.14));
    m_notGranted = new MonoTag(tr("Not granted"), Theme::amber, atOpacity(Theme::amber, 0.14));
    row->addWidget(m_granted);
    row->addWidget(m_notGranted);
    row->addStretch(1);
    column->addWidget(status);

    m_missing = new ThemedLabel(QString(), DesignStyle::font(12), Theme::inkSecondary);
    m_missing->setWordWrap(true);
    column->addWidget(m_missing);
    column->addStretch(1);

    // Connecting does not deliver the present state, hence the direct call after it. That call
    // touches the dot, both tags and the explanation label, so it must come after all of them are
    // made.
    connect(&m_model, &OnboardingModel::accessibilityGrantedChanged, this, &AccessibilityStep::showState);
    showState();
}

QString AccessibilityStep::tagText() const
{
    return m_model.accessibilityGranted() ? m_granted->text() : m_notGranted->text();
}

QString AccessibilityStep::missingText() const
{
    // isHidden tests the label's own flag, unlike isVisible, which is also false while a parent is
    // not shown. The text can therefore be read before the page is on screen.
    return m_missing->isHidden() ? QString() : m_missing->text();
}

void AccessibilityStep::showState()
{
    const bool granted = m_model.accessibilityGranted();
    m_dot->setLevel(granted ? StatusDot::Level::ok : StatusDot::Level::warn);
    m_granted->setVisible(granted);
    m_notGranted->setVisible(!granted);
    // The obstacle is asked for only without access; with access the label is emptied as well as
    // hidden.
    m_missing->setText(granted ? QString() : obstacleText(m_model.accessibilityObstacle()));
    m_missing->setVisible(!granted);
    // tagText picks the tag from the model, so the name becomes "Accessibility Granted" or
    // "Accessibility Not granted", in step with the tag shown above.
    m_dot->parentWidget()->setAccessibleName(tr("Accessibility") + QStringLiteral(" ") + tagText());
}
