#pragma once

#include "design/Appearance.h"
#include "design/ThemeColor.h"

#include <QObject>

#include <optional>

// The program's fixed palette and the appearance it is drawn in. The appearance is the
// forced one when set (the settings' light or dark choice, screenshots, tests), else the
// desktop's preference where the desktop states one (handed in by the program), else
// dark when the application palette's window colour is dark. Every widget is repainted
// when it changes.
class Theme : public QObject
{
    Q_OBJECT

public:
    // Follows the application palette; needs a QGuiApplication.
    explicit Theme(QObject *parent = nullptr);

    // The application's theme created on first use; Qt's own
    // dialogs, menus and tooltips follow it (StandardWindowPalette).
    static Theme &shared();

    Appearance appearance() const { return m_appearance; }
    bool isDark() const { return m_appearance == Appearance::dark; }
    std::optional<Appearance> forcedAppearance() const { return m_forced; }
    void setForcedAppearance(std::optional<Appearance> appearance);
    // The desktop's preferred appearance; none where it states no preference.
    void setDesktopAppearance(std::optional<Appearance> appearance);

    // Whether see-through pixels show what lies beneath (a compositing manager draws
    // the screen): only then do the floating cards have a shadow and rounded corners;
    // without one they are drawn square, filling their windows.
    bool windowsComposited() const { return m_composited; }
    void setWindowsComposited(bool composited);

    static constexpr ThemeColor ink{0xECECEE, 1, 0x1C1C1E, 1};
    static constexpr ThemeColor inkSecondary{0x9A9BA1, 1, 0x6B6B70, 1};
    static constexpr ThemeColor inkTertiary{0x5E5F66, 1, 0x9C9CA2, 1};
    static constexpr ThemeColor jsonKey{0x7FB2F5, 1, 0x2F5FB3, 1};
    static constexpr ThemeColor jsonString{0x8FD9A3, 1, 0x2E7D4F, 1};
    static constexpr ThemeColor jsonNumber{0xF0B268, 1, 0xB35C00, 1};
    static constexpr ThemeColor jsonBool{0xC792EA, 1, 0x8B3FD6, 1};
    static constexpr ThemeColor windowBackground{0x141517, 1, 0xF6F5F2, 1};
    static constexpr ThemeColor surface{0x1B1C1F, 1, 0xFFFFFF, 1};
    static constexpr ThemeColor surfaceRaised{0x25262A, 1, 0xFFFFFF, 1};
    static constexpr ThemeColor fill{0xFFFFFF, 0.06, 0x000000, 0.04};
    static constexpr ThemeColor fillSoft{0xFFFFFF, 0.05, 0x000000, 0.04};
    static constexpr ThemeColor hairline{0xFFFFFF, 0.08, 0x000000, 0.10};
    static constexpr ThemeColor stroke{0xFFFFFF, 0.17, 0x000000, 0.20};
    static constexpr ThemeColor accent{0x3CCFC2, 1, 0x0A7C77, 1};
    static constexpr ThemeColor onAccent{0x062B28, 1, 0xFFFFFF, 1};
    static constexpr ThemeColor accentTint{0x3CCFC2, 0.14, 0x0A7C77, 0.08};
    static constexpr ThemeColor amber{0xF5A524, 1, 0xB86E00, 1};
    static constexpr ThemeColor amberTint{0xF5A524, 0.14, 0xB86E00, 0.09};
    static constexpr ThemeColor danger{0xF2706B, 1, 0xC93C3C, 1};
    static constexpr ThemeColor redaction{0x050506, 1, 0x1C1C1E, 1};
    static constexpr ThemeColor typeJSON{0xE8B04B, 1, 0xA8741A, 1};
    static constexpr ThemeColor typeJWT{0xC084FC, 1, 0x8B3FD6, 1};
    static constexpr ThemeColor typeLink{0x60A5FA, 1, 0x2563EB, 1};
    static constexpr ThemeColor typeCode{0x4ADE80, 1, 0x15803D, 1};
    static constexpr ThemeColor typeBase64{0xF472B6, 1, 0xDB2777, 1};
    static constexpr ThemeColor typeColor{0xFB923C, 1, 0xC2410C, 1};
    static constexpr ThemeColor typeImage{0x94A3B8, 1, 0x64748B, 1};
    // Used in one place each: the status menu's shield, the segmented control's fill.
    static constexpr ThemeColor shieldSymbolProvider{0xFFB340, 1, 0x9A5B00, 1};
    static constexpr ThemeColor segmentedFillProvider{0x0E0F11, 1, 0xFFFFFF, 1};

signals:
    void appearanceChanged(Appearance appearance);
    void windowsCompositedChanged(bool composited);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    std::optional<Appearance> m_forced;
    std::optional<Appearance> m_desktop;
    Appearance m_appearance = Appearance::light;
    bool m_composited = true;
};
