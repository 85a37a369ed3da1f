/*
 * Switches the current settings page, signalling views before the resize callback runs.
 */
#include "settings/SettingsNavigation.h"

void SettingsNavigation::setPage(SettingsPage page)
{
    if (page != m_page) {
        m_page = page;
        emit pageChanged(page);
    }
    if (m_onPageChange)
        m_onPageChange(m_page);
}
