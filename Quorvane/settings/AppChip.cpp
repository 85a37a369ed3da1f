/*
 * Shows one application as a chip with icon, name and a remove button. Name, icon and installed
 * state are worked out once, in the constructor, from the bundle ID and an optional application
 * entry. The remove button, Delete and Backspace all just emit removeRequested with the ID, and
 * the chip stays until its owner acts. Hover and focus change whether the button shows, and with
 * it the chip's width, so sizeHint and paintEvent both ask showsRemove how much room to leave.
 */
#include "settings/AppChip.h"

#include "settings/AppChipAccessible.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"
#include "display/SourceAppLookup.h"
#include "display/SourceAppName.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int chipHeight = 28;
constexpr int inset = 10;
constexpr int iconSide = 16;
constexpr int gap = 6;
constexpr int removeSide = 14;

} // namespace

// The chip's "xmark" button.
class ChipRemoveButton final : public QAbstractButton
{
public:
    explicit ChipRemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(removeSide, removeSide);
        setToolTip(tr("Remove"));
        setAccessibleName(tr("Remove"));
        setCursor(Qt::PointingHandCursor);
        // The chip itself takes the focus and Delete: one tab stop per chip.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The mark takes the middle 8 by 8 of the button, while the full 14 by 14 reacts to
        // clicks.
        SymbolPainter::paint(p, Symbol::xmark, QRectF(rect()).adjusted(3, 3, -3, -3),
                              DesignStyle::color(Theme::inkSecondary));
    }
};

// Without an entry the application counts as not installed: the chip then has no icon of its own
// and its name is drawn fainter.
AppChip::AppChip(const QString &bundleID, const std::optional<ApplicationEntry> &entry, QWidget *parent)
    : QWidget(parent),
      m_bundleID(bundleID),
      m_name(displayName(bundleID, entry)),
      m_installed(entry.has_value()),
      m_icon(entry ? SourceAppLookup::entryIcon(entry->icon) : QIcon()),
      m_font(DesignStyle::font(12.5, QFont::Medium))
{
    AppChipAccessible::install();
    // The name may not tell which identifier is meant, so the ID is given as tooltip and as
    // accessible description.
    setToolTip(bundleID);
    setAccessibleName(m_name);
    setAccessibleDescription(bundleID);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_remove = new ChipRemoveButton(this);
    // Replaces the general "Remove" set by the button itself, so that a screen reader can tell the
    // buttons of several chips apart.
    m_remove->setAccessibleName(tr("Remove %1").arg(m_name));
    m_remove->hide();
    connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_bundleID); });
}

QAbstractButton *AppChip::removeButton() const
{
    return m_remove;
}

std::optional<QString> AppChip::knownAppName(const QString &bundleID)
{
    // The default excluded applications: the macOS identifiers, then the Linux ones.
    static const QHash<QString, QString> names = {
        {QStringLiteral("com.1password.1password"), QStringLiteral("1Password 8")},
        {QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("1Password 7")},
        {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("Bitwarden")},
        {QStringLiteral("org.keepassxc.keepassxc"), QStringLiteral("KeePassXC")},
        {QStringLiteral("com.dashlane.dashlane"), QStringLiteral("Dashlane")},
        {QStringLiteral("in.sinew.enpass-desktop"), QStringLiteral("Enpass")},
        {QStringLiteral("com.apple.passwords"), QStringLiteral("Passwords")},
        {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("Keychain Access")},
        {QStringLiteral("1password"), QStringLiteral("1Password")},
        {QStringLiteral("keepass2"), QStringLiteral("KeePass")},
        {QStringLiteral("bitwarden"), QStringLiteral("Bitwarden")},
        {QStringLiteral("org.gnome.world.secrets"), QStringLiteral("Secrets")},
        {QStringLiteral("org.gnome.seahorse.application"), QStringLiteral("Passwords and Keys")},
        {QStringLiteral("org.kde.kwalletmanager5"), QStringLiteral("KWalletManager")},
    };
    // The ID is lowered before the search, so the keys above must be in lower case or they are
    // never found. "Bitwarden" finds "bitwarden"; an ID that is not in the table gives no name.
    if (const auto found = names.constFind(bundleID.toLower()); found != names.constEnd())
        return *found;
    return std::nullopt;
}

// An entry's names come first. Without an entry the table of known names is tried, and last the ID
// itself is shown, so an unknown application still has a label.
QString AppChip::displayName(const QString &bundleID, const std::optional<ApplicationEntry> &entry)
{
    if (entry)
        return SourceAppName::choose(entry->localizedName, entry->name, std::nullopt, bundleID);
    return knownAppName(bundleID).value_or(bundleID);
}

// Must add up the same parts as paintEvent. A name 50.3 wide is rounded up to 51, giving 10 + 16 +
// 6 + 51 + 10 = 93, or 113 with the gap and the remove button.
QSize AppChip::sizeHint() const
{
    const qreal text = QFontMetricsF(m_font).horizontalAdvance(m_name);
    const int remove = showsRemove() ? gap + removeSide : 0;
    return {inset + iconSide + gap + qCeil(text) + remove + inset, chipHeight};
}

// Does nothing when the state is unchanged. Otherwise the layout is told as well, because the
// fixed size policy holds the chip to its sizeHint, which depends on the button.
void AppChip::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_remove->setVisible(showsRemove());
    updateGeometry();
    update();
}

void AppChip::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void AppChip::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

// Focus shows the button without the pointer being over the chip.
void AppChip::focusInEvent(QFocusEvent *event)
{
    m_remove->setVisible(true);
    updateGeometry();
    update();
    QWidget::focusInEvent(event);
}

// Asks showsRemove instead of simply hiding the button, since the pointer may still be over the
// chip.
void AppChip::focusOutEvent(QFocusEvent *event)
{
    m_remove->setVisible(showsRemove());
    updateGeometry();
    update();
    QWidget::focusOutEvent(event);
}

// Returning without the base call leaves the key handled. Other keys go to QWidget, which ignores
// them so that they reach the parent.
void AppChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit removeRequested(m_bundleID);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The button is not in a layout and has to follow the right edge by hand: at 113 by 28 it goes to
// x 89, y 7.
void AppChip::resizeEvent(QResizeEvent *event)
{
    m_remove->move(width() - inset - removeSide, (height() - removeSide) / 2);
    QWidget::resizeEvent(event);
}

void AppChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel, so the one-pixel outline falls inside the widget and is not cut at
    // the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
    p.setBrush(m_hovering ? DesignStyle::color(Theme::fill) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 7, 7);
    // The focus ring lies inside the outline and so needs no extra room in sizeHint.
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
    }

    const QRect icon(inset, (height() - iconSide) / 2, iconSide, iconSide);
    if (!m_icon.isNull())
        m_icon.paint(&p, icon);
    else
        SymbolPainter::paint(p, Symbol::appDashed, QRectF(icon).adjusted(1.5, 1.5, -1.5, -1.5),
                              DesignStyle::color(Theme::inkTertiary));

    p.setFont(m_font);
    p.setPen(DesignStyle::color(m_installed ? Theme::ink : Theme::inkTertiary));
    const int textLeft = inset + iconSide + gap;
    // At a width of 113 with the button shown, the text ends at 83, which leaves the gap of 6
    // before the button at 89.
    const int textRight = width() - inset - (showsRemove() ? gap + removeSide : 0);
    p.drawText(QRect(textLeft, 0, std::max(0, textRight - textLeft), height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_name);
}
