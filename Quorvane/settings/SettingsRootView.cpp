#include "settings/SettingsRootView.h"

#include "design/DesignStyle.h"
#include "design/ThemedLabel.h"
#include "settings/AboutPage.h"
#include "settings/DeveloperPage.h"
#include "settings/GeneralPage.h"
#include "settings/HistoryPage.h"
#include "settings/PermissionsPage.h"
#include "settings/PrivacyPage.h"
#include "settings/SettingsNavigation.h"
#include "settings/ShortcutsPage.h"
#include "settings/SidebarItem.h"
#include "settings/VersionText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sidebarWidth = 200;
constexpr int footerInset = 16;
constexpr int hairlineBand = 64;

// The footer's line shrinks to 80 % of its size before it is cut short.
ThemedLabel *makeFooter(QWidget *parent)
{
    const QString text = versionText();
    const int available = sidebarWidth - 2 * footerInset;
    QFont font = DesignStyle::font(10, QFont::Normal, true);
    for (int px = 10; px >= 8; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= available)
            break;
    }
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, available);
    auto *label = new ThemedLabel(shown, font, Theme::inkTertiary, parent);
    label->setToolTip(text);
    label->setAccessibleName(text);
    return label;
}

// The detail area's background.
class DetailArea final : public QWidget
{
public:
    explicit DetailArea(QWidget *parent) : QWidget(parent)
    {
        // It fills all of itself: nothing beneath it is painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), DesignStyle::color(Theme::surface));
    }
};

} // namespace

SettingsRootView::SettingsRootView(SettingsContext context, SettingsNavigation &nav, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_nav(nav)
{
    // It paints the window's background itself (see paintEvent), so the window's own
    // fill of all of it is left out.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *sidebar = new QWidget(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(50);
    auto *entries = new QVBoxLayout;
    entries->setContentsMargins(10, 0, 10, 0);
    entries->setSpacing(2);
    for (SettingsPage page : SettingsPages::all()) {
        auto *item = new SidebarItem(symbol(page), SettingsPages::title(page), sidebar);
        item->setSelected(page == m_nav.page());
        connect(item, &QAbstractButton::clicked, this, [this, page] { m_nav.setPage(page); });
        m_items.insert(page, item);
        entries->addWidget(item);
    }
    column->addLayout(entries);
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(footerInset, 0, footerInset, footerInset);
    footer->addWidget(makeFooter(sidebar));
    column->addLayout(footer);
    row->addWidget(sidebar);

    m_detail = new QScrollArea(this);
    m_detail->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, scrolling each into view; the area is no stop.
    m_detail->setFocusPolicy(Qt::NoFocus);
    m_detail->setWidgetResizable(true);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_detail->setWidget(new DetailArea(m_detail));
    auto *content = new QVBoxLayout(m_detail->widget());
    content->setContentsMargins(28, 28, 28, 28);
    content->setSpacing(0);
    content->addStretch(1);
    row->addWidget(m_detail, 1);

    connect(&m_nav, &SettingsNavigation::pageChanged, this, &SettingsRootView::showPage);
    showPage(m_nav.page());
}

Symbol SettingsRootView::symbol(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return Symbol::gearshape;
    case SettingsPage::history: return Symbol::clockArrowCirclepath;
    case SettingsPage::privacy: return Symbol::checkmarkShield;
    case SettingsPage::developer: return Symbol::curlyBraces;
    case SettingsPage::shortcuts: return Symbol::keyboard;
    case SettingsPage::permissions: return Symbol::lock;
    case SettingsPage::about: return Symbol::infoCircle;
    }
    return {};
}

void SettingsRootView::showPage(SettingsPage page)
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setSelected(it.key() == page);
    auto *content = static_cast<QVBoxLayout *>(m_detail->widget()->layout());
    if (m_page) {
        content->removeWidget(m_page);
        delete m_page.data();
    }
    m_page = makePage(page);
    content->insertWidget(0, m_page);
    m_detail->verticalScrollBar()->setValue(0);
}

QWidget *SettingsRootView::makePage(SettingsPage page)
{
    QWidget *parent = m_detail->widget();
    switch (page) {
    case SettingsPage::general: return new GeneralPage(m_context, parent);
    case SettingsPage::history: return new HistoryPage(m_context, parent);
    case SettingsPage::developer: return new DeveloperPage(*m_context.store, parent);
    case SettingsPage::shortcuts: return new ShortcutsPage(parent);
    case SettingsPage::about: return new AboutPage(m_context, parent);
    case SettingsPage::privacy: return new PrivacyPage(m_context, parent);
    case SettingsPage::permissions: return new PermissionsPage(m_context, parent);
    }
    return nullptr;
}

void SettingsRootView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // What the window would show beneath the detail area where its children leave it
    // bare; the detail area's own opaque children are clipped out of this.
    p.fillRect(QRect(sidebarWidth, 0, width() - sidebarWidth, height()), palette().window());
    p.fillRect(QRect(0, 0, sidebarWidth, height()), DesignStyle::color(Theme::windowBackground));
    // The hairline is translucent: Qt hands a blend of 96 rows or more to its thread pool
    // and waits for it, which on a busy machine costs more than the blend. Bands of 64
    // rows stay on this thread, with the same pixels.
    const QColor hairline = DesignStyle::color(Theme::hairline);
    for (int top = 0; top < height(); top += hairlineBand)
        p.fillRect(QRect(sidebarWidth - 1, top, 1, std::min(hairlineBand, height() - top)), hairline);
}
