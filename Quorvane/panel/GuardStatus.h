#pragma once

#include "panel/GuardState.h"
#include "design/ThemeColor.h"

#include <QAbstractButton>

class PanelViewModel;

// The right end of the search row: whether the guard is recording ("Guarded"), paused
// ("Paused", or "Paused · " and the time it resumes; a click resumes) or restricted.
class GuardStatus final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit GuardStatus(PanelViewModel &model, QWidget *parent = nullptr);

    // The end of a timed pause as a time of day in the locale's short style.
    static QString pauseTimeText(const QDateTime &until);
    static QString textFor(const GuardState &state);
    // The status dot's colour, here and in the status line: teal, amber when paused, red
    // when restricted.
    static const ThemeColor &dotColor(GuardState::Kind kind);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void resume();

    PanelViewModel &m_model;
    GuardState m_state;
};
