/*
 * Builds the lock screen once and afterwards changes only its failure line. The button asks the
 * model's current lock to unlock, and the lock's message signal leads back to a refresh of that
 * line. The model may have no lock or change it, so the lock is fetched anew at each use, and the
 * message connection is moved whenever the model announces a change. The key hints in the footer
 * are labels only; no key is handled here.
 */
#include "panel/LockedPanelView.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/KeyCap.h"
#include "design/SymbolPainter.h"
#include "design/ThemedLabel.h"
#include "panel/PanelViewModel.h"
#include "panel/UnlockButton.h"
#include "lock/AppLock.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The tinted circle with the lock shield.
class Shield final : public QWidget
{
public:
    explicit Shield(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(64, 64);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(Theme::accentTint));
        p.drawEllipse(QRectF(rect()));
        // The 28 pixel symbol is centred in the 64 pixel circle: 18 + 28 + 18 = 64.
        SymbolPainter::paint(p, Symbol::lockShieldFill, QRectF(18, 18, 28, 28),
                               DesignStyle::color(Theme::accent));
    }
};

// A small filled circle.
class Dot final : public QWidget
{
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(Theme::accent));
        p.drawEllipse(QRectF(rect()));
    }
};

// Puts a key cap and its label side by side in one widget, owned by `parent`. The pair takes the
// label as its accessible name, so the action is named on the pair itself and not just the key.
QWidget *hint(const QString &keys, const QString &label, QWidget *parent)
{
    auto *pair = new QWidget(parent);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new KeyCap(keys, KeyCapStyle::hint(), pair));
    row->addWidget(new ThemedLabel(label, DesignStyle::font(10.5, QFont::Normal, true), Theme::inkTertiary, pair));
    pair->setAccessibleName(label);
    return pair;
}

} // namespace

LockedPanelView::LockedPanelView(PanelViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(tr("Quorvane is locked"));
    auto *screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    // This stretch and the equal one after the block centre the block in the height left above the
    // footer.
    screen->addStretch(1);

    auto *block = new QVBoxLayout;
    block->setContentsMargins(32, 0, 32, 0);
    block->setSpacing(14);
    block->addWidget(new Shield(this), 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto *title = new ThemedLabel(tr("Quorvane is locked"), DesignStyle::font(17, QFont::DemiBold), Theme::ink, this);
    auto *subtitle = new ThemedLabel(tr("Your clipboard history stays hidden until you unlock it."),
                                    DesignStyle::font(12.5), Theme::inkSecondary, this);
    for (ThemedLabel *label : {title, subtitle}) {
        label->setAlignment(Qt::AlignHCenter);
        titles->addWidget(label, 0, Qt::AlignHCenter);
    }
    block->addLayout(titles);

    m_button = new UnlockButton(this);
    // The lock is looked up at the click and not captured, so a lock replaced since construction
    // is never called; without a lock the click does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (AppLock *lock = m_model.lock())
            lock->requestUnlock();
    });
    block->addWidget(m_button, 0, Qt::AlignHCenter);

    // Starts with a space and not an empty text, so the line has its height from the first layout
    // on.
    m_failure = new ThemedLabel(QStringLiteral(" "), DesignStyle::font(11.5), Theme::danger, this);
    m_failure->setAlignment(Qt::AlignHCenter);
    block->addWidget(m_failure, 0, Qt::AlignHCenter);
    screen->addLayout(block);
    screen->addStretch(1);

    screen->addWidget(new HLine(false, this));
    auto *footer = new QWidget(this);
    footer->setFixedHeight(26);
    auto *hints = new QHBoxLayout(footer);
    hints->setContentsMargins(16, 0, 16, 0);
    hints->setSpacing(14);
    hints->addWidget(hint(QStringLiteral("↵"), tr("Unlock"), footer));
    hints->addWidget(hint(QStringLiteral("esc"), tr("Close"), footer));
    // Takes up the spare width, which pushes the guarded mark to the right end of the footer.
    hints->addStretch(1);
    auto *guarded = new QWidget(footer);
    auto *guardedRow = new QHBoxLayout(guarded);
    guardedRow->setContentsMargins(0, 0, 0, 0);
    guardedRow->setSpacing(6);
    guardedRow->addWidget(new Dot(guarded));
    guardedRow->addWidget(new ThemedLabel(tr("Guarded"), DesignStyle::font(10.5, QFont::Normal, true), Theme::inkTertiary, guarded));
    hints->addWidget(guarded);
    screen->addWidget(footer);

    connect(&model, &PanelViewModel::lockChanged, this, &LockedPanelView::watchLock);
    // Must come after the failure label is created, as it ends in a refresh that writes to that
    // label.
    watchLock();
}

void LockedPanelView::watchLock()
{
    // Drops the connection to the previous lock first. Otherwise each lock change would add
    // another connection, and an old lock that still exists could go on triggering refreshes. On
    // the first call the handle is empty and this does nothing.
    disconnect(m_lockConnection);
    if (AppLock *lock = m_model.lock())
        m_lockConnection = connect(lock, &AppLock::failureMessageChanged, this, &LockedPanelView::refresh);
    // A new lock may already carry a message, and a missing one must clear the old text, so the
    // line is updated without waiting for a signal.
    refresh();
}

QString LockedPanelView::failureText() const
{
    return m_failure->text();
}

void LockedPanelView::refresh()
{
    const AppLock *lock = m_model.lock();
    // No lock counts as no message, which blanks the line.
    const std::optional<QString> message = lock ? lock->failureMessage() : std::nullopt;
    // The line keeps its height without a message, so nothing moves when one arrives.
    const bool shown = message && !message->isEmpty();
    m_failure->setText(shown ? *message : QStringLiteral(" "));
    m_failure->setColor(Theme::danger, shown ? 1.0 : 0.0);
}
