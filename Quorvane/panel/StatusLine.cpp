#include "panel/StatusLine.h"

#include "panel/GuardStatus.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "panel/PanelViewModel.h"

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

void StatusLine::refresh()
{
    QStringList parts{guardText(m_model.guardState()) + tr(" · AES-256 · ") + clipsText(m_model.totalClips())};
    parts.append(secretsText(m_model.todaySecrets()));
    setAccessibleName(parts.join(QStringLiteral(", ")));
    update();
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
    const auto text = [&](qreal x, const QString &value, const QColor &color) {
        p.setPen(color);
        p.drawText(QRectF(x, 0, metrics.horizontalAdvance(value) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);
        return x + metrics.horizontalAdvance(value);
    };

    const GuardState state = m_model.guardState();
    const QColor tertiary = DesignStyle::color(Theme::inkTertiary);
    qreal x = line.left();
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(GuardStatus::dotColor(state.kind)));
    p.drawEllipse(QRectF(x, centerY - dotSize / 2.0, dotSize, dotSize));
    x += dotSize + dotSpacing;
    x = text(x, guardText(state), tertiary);
    x = text(x, tr(" · AES-256 · "), tertiary);
    const qreal leftEnd = text(x, clipsText(m_model.totalClips()), tertiary);

    const qint64 secrets = m_model.todaySecrets();
    const QString secretsValue = secretsText(secrets);
    const qreal secretsWidth = metrics.horizontalAdvance(secretsValue);
    const qreal secretsLeft = line.right() - secretsWidth;
    text(secretsLeft, secretsValue, DesignStyle::color(secrets < 1 ? Theme::inkTertiary : Theme::amber));

    if (m_compact)
        return;
    // The hints sit midway between the left group and the secrets text.
    qreal hintsWidth = 0;
    const QList<Hint> all = hints();
    for (const Hint &hint : all)
        hintsWidth += KeyCap::sizeFor(hint.keys).width() + capSpacing + metrics.horizontalAdvance(hint.label);
    hintsWidth += hintSpacing * (all.size() - 1);
    const qreal room = secretsLeft - leftEnd - 2 * minimumSpacer;
    if (room < hintsWidth)
        return;
    qreal hx = leftEnd + minimumSpacer + (room - hintsWidth) / 2;
    for (const Hint &hint : all) {
        const QSize cap = KeyCap::sizeFor(hint.keys);
        KeyCap::paint(p, QRectF(hx, centerY - cap.height() / 2.0, cap.width(), cap.height()), hint.keys);
        hx += cap.width() + capSpacing;
        p.setFont(font);
        hx = text(hx, hint.label, tertiary) + hintSpacing;
    }
}
