/*
 * Shows the guard state as a coloured dot with a short text, and serves as the button that resumes
 * a paused capture. Both model signals lead to one refresh, which copies the state and derives the
 * text, the enabled flag, the cursor and the accessible texts from it. Painting reads only that
 * copy and the text. A click calls the model's resume callback and then has the model refresh its
 * capture status.
 */
#include "panel/GuardStatus.h"

#include "design/DesignStyle.h"
#include "panel/PanelViewModel.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int dotSize = 6;
constexpr int dotSpacing = 7;

QFont statusFont()
{
    return DesignStyle::font(12);
}

} // namespace

GuardStatus::GuardStatus(PanelViewModel &model, QWidget *parent) : QAbstractButton(parent), m_model(model)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&model, &PanelViewModel::guardStateChanged, this, &GuardStatus::refresh);
    // Whether a pause can be resumed depends on the capture status too, so a change of that alone
    // must also refresh.
    connect(&model, &PanelViewModel::captureStatusChanged, this, &GuardStatus::refresh);
    connect(this, &QAbstractButton::clicked, this, &GuardStatus::resume);
    refresh();
}

QString GuardStatus::pauseTimeText(const QDateTime &until)
{
    return QLocale().toString(until.toLocalTime().time(), QLocale::ShortFormat);
}

const ThemeColor &GuardStatus::dotColor(GuardState::Kind kind)
{
    switch (kind) {
    case GuardState::Kind::paused: return Theme::amber;
    case GuardState::Kind::restricted: return Theme::danger;
    case GuardState::Kind::guarded: break;
    }
    return Theme::accent;
}

QString GuardStatus::textFor(const GuardState &state)
{
    switch (state.kind) {
    case GuardState::Kind::paused:
        return state.until ? tr("Paused · %1").arg(pauseTimeText(*state.until)) : tr("Paused");
    case GuardState::Kind::restricted: return tr("Restricted");
    case GuardState::Kind::guarded: break;
    }
    return tr("Guarded");
}

void GuardStatus::refresh()
{
    m_state = m_model.guardState();
    // Capture that has not started shows as paused, but a click could not start it.
    const bool resumable = m_state.kind == GuardState::Kind::paused && m_model.captureStatus().started;
    setText(textFor(m_state));
    // A disabled button emits no clicks, which keeps the guarded, restricted and not yet started
    // cases inert.
    setEnabled(resumable);
    setCursor(resumable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(text());
    setAccessibleDescription(resumable ? tr("Resume recording") : QString());
    // The size policy is fixed, so a longer text gets its width only after the layout asks for the
    // size hint again.
    updateGeometry();
    update();
}

void GuardStatus::resume()
{
    if (!isEnabled())
        return;
    if (m_model.onResumeCapture)
        m_model.onResumeCapture();
    // Comes after the callback, so the status is looked at once the resume has been asked for; it
    // runs even when no callback is set.
    m_model.refreshCaptureStatus();
}

QSize GuardStatus::sizeHint() const
{
    const QFontMetricsF metrics(statusFont());
    return {dotSize + dotSpacing + qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height())};
}

void GuardStatus::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    const qreal centerY = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(dotColor(m_state.kind)));
    p.drawEllipse(QRectF(0, centerY - dotSize / 2.0, dotSize, dotSize));
    p.setFont(statusFont());
    p.setPen(DesignStyle::color(Theme::inkSecondary));
    p.drawText(QRectF(dotSize + dotSpacing, 0, width() - dotSize - dotSpacing, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
