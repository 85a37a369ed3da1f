/*
 * Builds a centred column of badge, title, optional message and optional button. Equal stretches
 * above and below hold m_stack in the middle, and the pointer to it is kept because the button
 * comes later, through setAction(). Title and message are fixed at construction; the button is
 * thrown away and rebuilt at each setAction() call.
 */
#include "design/EmptyStateView.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "design/PrimaryButton.h"
#include "design/SymbolPainter.h"
#include "design/ThemedLabel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QtMath>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The 56 px tinted circle with the symbol at 22 px.
class SymbolBadge final : public QWidget
{
public:
    SymbolBadge(Symbol symbol, const ThemeColor &tint, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_tint(tint)
    {
        setFixedSize(56, 56);
        // The badge is decoration, and the view carries the title as its own accessible name.
        AccessibilityHiding::hide(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(m_tint, 0.12));
        p.drawEllipse(QRectF(rect()));
        // Centred: 17 + 22 + 17 = 56. The tint is resolved at each paint, so the badge follows a
        // change of appearance.
        SymbolPainter::paint(p, m_symbol, QRectF(17, 17, 22, 22), DesignStyle::color(m_tint));
    }

private:
    Symbol m_symbol;
    ThemeColor m_tint;
};

} // namespace

EmptyStateView::EmptyStateView(Symbol symbol, const ThemeColor &tint, const QString &title,
                               const std::optional<QString> &message, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    m_stack = new QVBoxLayout;
    m_stack->setSpacing(10);
    outer->addLayout(m_stack);
    outer->addStretch(1);

    m_stack->addWidget(new SymbolBadge(symbol, tint, this), 0, Qt::AlignHCenter);
    m_title = new ThemedLabel(title, DesignStyle::font(15, QFont::DemiBold), Theme::ink, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_title, 0, Qt::AlignHCenter);
    if (message) {
        m_messageLabel = new ThemedLabel(*message, DesignStyle::font(12.5), Theme::inkSecondary, this);
        m_messageLabel->setAlignment(Qt::AlignCenter);
        m_messageLabel->setWordWrap(true);
        // At most 320 wide: a longer message wraps there, a shorter one keeps its width.
        const qreal natural = QFontMetricsF(m_messageLabel->font()).horizontalAdvance(*message);
        // A message 200.3 wide gets 201 + 2 = 203, the spare pixels keeping it on one line; one
        // 500 wide gets 320 and wraps. The width has to be fixed first, since the height below is
        // computed from it.
        m_messageLabel->setFixedWidth(std::min(320, qCeil(natural) + 2));
        // A centred item gets its hinted height, not the one its wrapped lines need.
        m_messageLabel->setFixedHeight(m_messageLabel->heightForWidth(m_messageLabel->width()));
        m_stack->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    }
    setAccessibleName(title);
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

std::optional<QString> EmptyStateView::message() const
{
    return m_message;
}

void EmptyStateView::setAction(const std::optional<QString> &actionTitle, std::function<void()> action)
{
    m_actionTitle = actionTitle;
    m_action = std::move(action);
    rebuildButton();
}

void EmptyStateView::rebuildButton()
{
    // Deleting the holder also deletes the button inside it and takes both out of the layout. Both
    // pointers are cleared at once because the early return below may leave the view without a
    // button, and actionButton() must then give null. A pointer obtained from actionButton() does
    // not survive a setAction() call.
    delete m_buttonHolder;
    m_buttonHolder = nullptr;
    m_button = nullptr;
    // An empty function counts as no action, so a button that could do nothing is never shown.
    if (!m_actionTitle || !m_action)
        return;
    // 4 px more than the stack's spacing above the button.
    m_buttonHolder = new QWidget(this);
    auto *holder = new QVBoxLayout(m_buttonHolder);
    holder->setContentsMargins(0, 4, 0, 0);
    m_button = new PrimaryButton(*m_actionTitle, ButtonStyle::panel(), m_buttonHolder);
    holder->addWidget(m_button, 0, Qt::AlignHCenter);
    // The action is read from the member at the time of the click, not captured when the button is
    // made.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_stack->addWidget(m_buttonHolder, 0, Qt::AlignHCenter);
}
