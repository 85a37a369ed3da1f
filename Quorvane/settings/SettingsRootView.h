#pragma once

#include "design/Symbol.h"
#include "settings/SettingsPage.h"
#include "settings/SettingsContext.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class SettingsNavigation;
class SidebarItem;
class ThemedLabel;

// The whole content of the settings window: the sidebar with one entry per page and
// the version footer, and the scrolling detail area with the current page. A page is
// built afresh each time it becomes current and discarded when another one does.
class SettingsRootView final : public QWidget
{
    Q_OBJECT

public:
    SettingsRootView(SettingsContext context, SettingsNavigation &nav, QWidget *parent = nullptr);

    QWidget *currentPageView() const { return m_page; }
    SidebarItem *sidebarItem(SettingsPage page) const { return m_items.value(page); }
    QScrollArea *detail() const { return m_detail; }

    // The symbol of a page's sidebar entry.
    static Symbol symbol(SettingsPage page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(SettingsPage page);
    QWidget *makePage(SettingsPage page);

    SettingsContext m_context;
    SettingsNavigation &m_nav;
    QMap<SettingsPage, SidebarItem *> m_items;
    QScrollArea *m_detail = nullptr;
    QPointer<QWidget> m_page;
};
