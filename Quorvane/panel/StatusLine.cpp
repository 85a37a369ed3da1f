/*
 * Paints the status texts and key hints straight from the model, with no child widgets. Every
 * model signal it listens to leads to refresh, which renews the accessible name and asks for a
 * repaint. The choice of what fits is made in shown, anew at each paint, so a resize needs no
 * handling of its own. Measuring and painting have to use the same font and spacings, or the hints
 * would overlap the texts.
 */
#include "panel/StatusLine.h"

#include "panel/GuardStatus.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "panel/PanelViewModel.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int padding = 16;
constexpr int minimumSpacer = 8;
constexpr int hintSpacing = 14;
constexpr int capSpacing = 5;
constexpr int dotSize = 6;
constexpr int dotSpacing = 6;

QFont lineFont()
{
    return DesignStyle::font(10.5, QFont::Normal, true);
}

} // namespace

StatusLine::StatusLine(PanelViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(lineHeight);
    connect(&model, &PanelViewModel::guardStateChanged, this, &StatusLine::refresh);
    connect(&model, &PanelViewModel::captureStatusChanged, this, &StatusLine::refresh);
    connect(&model, &PanelViewModel::totalClipsChanged, this, &StatusLine::refresh);
    connect(&model, &PanelViewModel::todaySecretsChanged, this, &StatusLine::refresh);
    // The signal also comes when the error is cleared, which raises no alert. The refresh goes
    // first so that the accessible name already holds the error when the alert is sent.
    connect(&model, &PanelViewModel::commandErrorChanged, this, [this] {
        refresh();
        if (m_model.commandError()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    });
    refresh();
}

QString StatusLine::guardText(const GuardState &state)
{
    switch (state.kind) {
    case GuardState::Kind::paused: return tr("Paused");
    case GuardState::Kind::restricted: return tr("Restricted");
    case GuardState::Kind::guarded: break;
    }
    return tr("Guarded");
}

QString StatusLine::clipsText(qint64 count)
{
    return tr("%1 clips").arg(count);
}

QString StatusLine::secretsText(qint64 count)
{
    // Anything below 1 reads as no secrets; shown and paintEvent draw the line at the same value.
    return count < 1 ? tr("no secrets today") : tr("%1 secrets intercepted today").arg(count);
}

QList<StatusLine::Hint> StatusLine::hints()
{
    return {{QStringLiteral("Ctrl+↵"), tr("Paste")},
            {QStringLiteral("Shift+Ctrl+↵"), tr("Plain")},
            {QStringLiteral("Ctrl+K"), tr("Actions")}};
}

void StatusLine::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    update();
}

// The accessible name is made from the full texts, whatever the width leaves on screen, with a
// failed command first. In the guarded state with 12 clips and no secrets it is "Guarded · AES-256
// · 12 clips, no secrets today".
void StatusLine::refresh()
{
    QStringList parts{guardText(m_model.guardState()) + tr(" · AES-256 · ") + clipsText(m_model.totalClips())};
    parts.append(secretsText(m_model.todaySecrets()));
    if (const std::optional<QString> &error = m_model.commandError())
        parts.prepend(*error);
    setAccessibleName(parts.join(QStringLiteral(", ")));
    update();
}

qreal StatusLine::hintsWidth()
{
    const QFontMetricsF metrics(lineFont());
    const QList<Hint> all = hints();
    // The spacing goes only between hints: three hints have two gaps, 2 * 14 = 28 pixels.
    qreal width = hintSpacing * (all.size() - 1);
    for (const Hint &hint : all)
        width += KeyCap::sizeFor(hint.keys).width() + capSpacing + metrics.horizontalAdvance(hint.label);
    return width;
}

// Tries the fullest wording first and settles for the first one that leaves room for the hints. A
// failure or the compact mode decides the matter before any candidate is measured.
StatusLine::Shown StatusLine::shown() const
{
    const QFontMetricsF metrics(lineFont());
    const QString guard = guardText(m_model.guardState());
    const QString clips = clipsText(m_model.totalClips());
    const qint64 secrets = m_model.todaySecrets();
    const Shown full{guard + tr(" · AES-256 · ") + clips, secretsText(secrets), false};
    // A failed command is told at the right end, below the buttons that ran it, until
    // the next action.
    if (const std::optional<QString> &error = m_model.commandError()) {
        // What is left for the error after both paddings, the dot, the left text and the least
        // gap. It can turn negative on a narrow line, so it is held at 0 before the text is
        // elided.
        const qreal room = width() - 2 * padding - dotSize - dotSpacing - metrics.horizontalAdvance(full.left)
            - minimumSpacer;
        return {full.left, metrics.elidedText(*error, Qt::ElideRight, std::max<qreal>(room, 0)), false, true};
    }
    if (m_compact)
        return full;
    // The key hints come before the long forms of the texts: first the secrets count
    // loses its "intercepted", then the cipher's name goes.
    const QString shortSecrets = secrets < 1 ? secretsText(secrets) : tr("%1 secrets today").arg(secrets);
    // Ordered from longest to shortest, since the loop returns the first that fits.
    const QList<Shown> candidates{{full.left, full.right, true},
                                  {full.left, shortSecrets, true},
                                  {guard + tr(" · ") + clips, shortSecrets, true}};
    const qreal line = width() - 2 * padding;
    // The hints need a least gap on each side, not just their own width.
    const qreal needed = hintsWidth() + 2 * minimumSpacer;
    for (const Shown &candidate : candidates) {
        const qreal left = dotSize + dotSpacing + metrics.horizontalAdvance(candidate.left);
        if (line - left - metrics.horizontalAdvance(candidate.right) >= needed)
            return candidate;
    }
    // When even the shortest wording leaves too little room, the hints go, and with them the
    // reason to shorten, so the full texts return.
    return full;
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = lineFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QRectF line(padding, 0, width() - 2 * padding, height());
    const qreal centerY = line.center().y();
    // Draws one text and returns the x where it ends, so that calls can be chained from left to
    // right. The extra pixel in the rectangle leaves slack for fractional widths and isn't part of
    // the returned position.
    const auto text = [&](qreal x, const QString &value, const QColor &color) {
        p.setPen(color);
        p.drawText(QRectF(x, 0, metrics.horizontalAdvance(value) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);
        return x + metrics.horizontalAdvance(value);
    };

    const Shown texts = shown();
    const QColor tertiary = DesignStyle::color(Theme::inkTertiary);
    qreal x = line.left();
    // The dot is filled without an outline; the text helper sets its own pen afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(GuardStatus::dotColor(m_model.guardState().kind)));
    p.drawEllipse(QRectF(x, centerY - dotSize / 2.0, dotSize, dotSize));
    x += dotSize + dotSpacing;
    const qreal leftEnd = text(x, texts.left, tertiary);

    // The right text is drawn left-aligned like the others, so its start is found by taking its
    // width off the right end.
    const qreal secretsLeft = line.right() - metrics.horizontalAdvance(texts.right);
    // A failure takes the place of the secrets text, so its colour is chosen before the count is
    // looked at.
    const ThemeColor &rightColor = texts.failure                ? Theme::danger
                                   : m_model.todaySecrets() < 1 ? Theme::inkTertiary
                                                                : Theme::amber;
    text(secretsLeft, texts.right, DesignStyle::color(rightColor));

    if (!texts.hints)
        return;
    // The hints sit midway between the left group and the secrets text.
    const qreal room = secretsLeft - leftEnd - 2 * minimumSpacer;
    // With the left text ending at 200, the right one starting at 600 and hints 300 wide, room is
    // 400 - 16 = 384 and the hints start at 200 + 8 + 42 = 250. They end at 550, with 50 pixels
    // free on either side.
    qreal hx = leftEnd + minimumSpacer + (room - hintsWidth()) / 2;
    for (const Hint &hint : hints()) {
        const QSize cap = KeyCap::sizeFor(hint.keys);
        KeyCap::paint(p, QRectF(hx, centerY - cap.height() / 2.0, cap.width(), cap.height()), hint.keys);
        hx += cap.width() + capSpacing;
        // The key cap is painted with the same painter, so the line's font is set again before
        // each label.
        p.setFont(font);
        hx = text(hx, hint.label, tertiary) + hintSpacing;
    }
}
