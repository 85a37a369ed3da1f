#pragma once

#include <QWidget>

// Step 1: the logo, the welcome and the three promises. Looks the same every time.
class WelcomeStep final : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeStep(QWidget *parent = nullptr);
};
