#pragma once

#include "settings/SettingsNavigation.h"
#include "settings/SettingsPage.h"
#include "settings/SettingsContext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QWidget;

// Owns the one settings window of the process: builds it ahead, in short steps while the
// event loop is idle after construction (or at the first show, should that come first),
// keeps it (closing only hides it), sizes it for the current page and opens it on
// Ctrl+comma from anywhere in the program. Main thread only.
class SettingsWindowController final : public QObject
{
    Q_OBJECT

public:
    explicit SettingsWindowController(SettingsContext context, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Shows the window on `page`, or on the page it showed last; brings it to the front.
    void show(std::optional<SettingsPage> page = std::nullopt);

    SettingsNavigation &navigation() { return m_nav; }
    // None until it is built, ahead or by show().
    QWidget *window() const { return m_window.get(); }
    // Whether nothing is left to build before the first show.
    bool isBuilt() const { return m_ahead == Ahead::done; }

    // The window height for `page` on a screen whose free height is `available` (none
    // without a screen): the page's height, kept 20 below the free height, never below 600.
    static int windowHeight(SettingsPage page, std::optional<int> available);
    static constexpr int windowWidth = 820;
    static constexpr int minimumHeight = 600;
    static constexpr int maximumHeight = 1200;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the build ahead of the first show does next.
    enum class Ahead { widgets, layout, native, buffer, done };

    void buildAhead();
    bool fillBuffer();
    void makeWindow();
    void resizeFor(SettingsPage page);
    void saveFrame();

    // In this order, so the window (and the views in it) goes before the timer and the
    // navigation it uses.
    SettingsContext m_context;
    SettingsNavigation m_nav;
    QTimer m_frameSave;
    Ahead m_ahead = Ahead::widgets;
    int m_filledRows = 0;
    std::unique_ptr<QWidget> m_window;
};
