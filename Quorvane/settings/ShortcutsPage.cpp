/*
 * Builds the settings page that lists the panel's keys, one row per shortcut with its label on the
 * left and its key caps on the right. The rows come from a fixed table that neither reads nor
 * registers a binding, so a key changed elsewhere must be changed here too.
 */
#include "settings/ShortcutsPage.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/KeyCap.h"
#include "design/ThemedLabel.h"
#include "settings/PageHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QList<ShortcutsPage::Row> ShortcutsPage::rows()
{
    // In-window keys use Ctrl and Alt here, as the panel does.
    const QString ctrl = QStringLiteral("Ctrl");
    const QString shift = QStringLiteral("Shift");
    const QString alt = QStringLiteral("Alt");
    // Each entry holds its keys in display order, then a label. Key names stay untranslated;
    // labels go through tr().
    return {
        {{ctrl, QStringLiteral("\u21B5")}, tr("Paste")},
        {{shift, ctrl, QStringLiteral("\u21B5")}, tr("Paste as plain text")},
        {{ctrl, QStringLiteral("K")}, tr("Actions")},
        {{ctrl, QStringLiteral("1\u20139")}, tr("Quick paste")},
        {{QStringLiteral("\u2191"), QStringLiteral("\u2193")}, tr("Move selection")},
        {{QStringLiteral("Tab")}, tr("Toggle preview")},
        {{ctrl, QStringLiteral("P")}, tr("Pin")},
        {{ctrl, QStringLiteral("Backspace")}, tr("Delete")},
        {{ctrl, QStringLiteral("["), QStringLiteral("]")}, tr("Switch type filter")},
        {{alt, QStringLiteral("Z")}, tr("Wrap long lines")},
        {{QStringLiteral("Esc")}, tr("Close panel")},
        {{ctrl, QStringLiteral(",")}, tr("Settings")},
    };
}

ShortcutsPage::ShortcutsPage(QWidget *parent) : QWidget(parent)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(tr("Shortcuts"), tr("Keys that work while the panel is open."), this));
    for (const Row &row : rows()) {
        // The rule comes before each row, so the first one also parts the list from the header.
        page->addWidget(new HLine(false, this));
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 10, 0, 10);
        auto *label = new ThemedLabel(row.label, DesignStyle::font(13), Theme::ink, this);
        line->addWidget(label);
        // Takes up the spare width, pushing the caps to the right edge whatever the label's
        // length.
        line->addStretch(1);
        auto *caps = new QHBoxLayout;
        caps->setSpacing(4);
        // One cap per string: "1–9" is a single cap, while the type filter row gets three, Ctrl, [
        // and ].
        for (const QString &key : row.keys)
            caps->addWidget(new KeyCap(key, KeyCapStyle::key(10), this));
        line->addLayout(caps);
        page->addLayout(line);
    }
}
