#pragma once

#include "design/Symbol.h"
#include "design/ThemeColor.h"

#include <QWidget>

#include <functional>
#include <optional>

class PrimaryButton;
class ThemedLabel;
class QVBoxLayout;

// Shown where a list or preview has nothing to show: a tinted circle with a symbol,
// a title, an optional message and, only when both a title and an action are given,
// a filled button. Fills the space offered with its content centred.
class EmptyStateView final : public QWidget
{
    Q_OBJECT

public:
    EmptyStateView(Symbol symbol, const ThemeColor &tint, const QString &title,
                   const std::optional<QString> &message = std::nullopt, QWidget *parent = nullptr);

    void setAction(const std::optional<QString> &actionTitle, std::function<void()> action);

    QString title() const;
    std::optional<QString> message() const;
    // The button, present only with both an action title and an action.
    PrimaryButton *actionButton() const { return m_button; }

private:
    void rebuildButton();

    std::optional<QString> m_message;
    std::optional<QString> m_actionTitle;
    std::function<void()> m_action;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_messageLabel = nullptr;
    QWidget *m_buttonHolder = nullptr;
    PrimaryButton *m_button = nullptr;
    QVBoxLayout *m_stack = nullptr;
};
