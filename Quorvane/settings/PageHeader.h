#pragma once

#include <QWidget>

// The heading of a settings page: its title over a one-line subtitle.
class PageHeader final : public QWidget
{
    Q_OBJECT

public:
    PageHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
};
