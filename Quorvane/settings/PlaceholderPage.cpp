/*
 * Builds a page from a header alone, with the title looked up from the given page value.
 */
#include "settings/PlaceholderPage.h"

#include "settings/PageHeader.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(SettingsPage page, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeader(SettingsPages::title(page), tr("Coming in a later version."), this));
}
