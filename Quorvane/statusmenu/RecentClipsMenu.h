#pragma once

#include <QMenu>

#include <functional>

// The recent-clips menu: rows show their Option or Shift alternate while that key is
// held, and the menu keeps Ctrl-P, Ctrl-D and Ctrl-1 to Ctrl-9 for itself.
class RecentClipsMenu final : public QMenu
{
    Q_OBJECT

public:
    enum class Mode { paste, plainText, copyOnly };

    explicit RecentClipsMenu(QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // Shows the rows' titles for this mode (the keys held decide it while open).
    void setMode(Mode mode);
    static Mode modeFor(Qt::KeyboardModifiers modifiers);

    // Row actions carry their clip id as data and one title per mode.
    static constexpr const char *titlesProperty = "quorvaneRowTitles";

    std::function<void()> onPinHighlighted;
    std::function<void()> onDeleteHighlighted;

signals:
    void modeChanged(RecentClipsMenu::Mode mode);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Mode m_mode = Mode::paste;
};
