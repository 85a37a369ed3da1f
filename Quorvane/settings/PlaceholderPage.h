#pragma once

#include "settings/SettingsPage.h"

#include <QWidget>

// Stands in for a page that this build does not have yet: its header only.
class PlaceholderPage final : public QWidget
{
    Q_OBJECT

public:
    explicit PlaceholderPage(SettingsPage page, QWidget *parent = nullptr);
};
