#pragma once

#include "settings/SettingsPage.h"

#include <QObject>

#include <functional>

// The settings window's current page, shared by the window controller and the root view.
// Main thread only.
class SettingsNavigation final : public QObject
{
    Q_OBJECT

public:
    explicit SettingsNavigation(QObject *parent = nullptr) : QObject(parent) {}

    SettingsPage page() const { return m_page; }
    // Stores a different page and tells pageChanged; in every case then calls
    // onPageChange, so choosing the page already shown still resizes the window.
    void setPage(SettingsPage page);

    void setOnPageChange(std::function<void(SettingsPage)> action) { m_onPageChange = std::move(action); }

signals:
    void pageChanged(SettingsPage page);

private:
    SettingsPage m_page = SettingsPage::general;
    std::function<void(SettingsPage)> m_onPageChange;
};
