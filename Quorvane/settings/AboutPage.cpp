/*
 * Builds the settings rows once in the constructor and wires their controls to the updater and the
 * replay callback from the context. The updater pointer may be null, so each use of it goes
 * through isConfigured. That answer, taken during construction, fixes which update controls are
 * enabled and whether the notice appears. The toggle only mirrors the updater's setting:
 * loadAutoCheck reads it after construction and at each show, and setAutoCheck writes it on a
 * click.
 */
#include "settings/AboutPage.h"

#include "design/DesignStyle.h"
#include "design/OutlineButton.h"
#include "design/SymbolPainter.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "settings/PageHeader.h"
#include "settings/SettingRow.h"
#include "settings/VersionText.h"
#include "update/UpdateController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A check mark in the accent colour, 3 below the top of the line beside it.
class PromiseMark final : public QWidget
{
public:
    // The height of 13 is the offset of 3 plus the mark's own 10.
    explicit PromiseMark(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(10, 13); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SymbolPainter::paint(p, Symbol::checkmark, QRectF(0, 3, 10, 10), DesignStyle::color(Theme::accent));
    }
};

// The line has no parent until the caller adds it to a layout. Mark and label are both aligned to
// the top, so the mark stays beside the first line when the text wraps.
QWidget *promiseLine(const QString &text)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new PromiseMark(line), 0, Qt::AlignTop);
    auto *label = new ThemedLabel(text, DesignStyle::font(13), Theme::ink, line);
    label->setWordWrap(true);
    row->addWidget(label, 1, Qt::AlignTop);
    return line;
}

} // namespace

AboutPage::AboutPage(const SettingsContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(tr("About"), tr("A clipboard manager that guards what you copy."), this));

    auto *version = new ThemedLabel(versionText(), DesignStyle::font(12, QFont::Normal, true), Theme::ink);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    page->addWidget(new SettingRow(tr("Version"), QString(), version, this));

    auto *updates = new QWidget;
    auto *updateColumn = new QVBoxLayout(updates);
    updateColumn->setContentsMargins(0, 0, 0, 0);
    updateColumn->setSpacing(10);
    m_autoCheck = new TealToggle(tr("Automatically check for updates"));
    m_autoCheck->setLabelStyle(DesignStyle::font(13), Theme::ink);
    m_autoCheck->setEnabled(isConfigured());
    // Connected to clicked, not toggled: setChecked in loadAutoCheck emits toggled but not
    // clicked, so loading the setting never writes it back.
    connect(m_autoCheck, &QAbstractButton::clicked, this, &AboutPage::setAutoCheck);
    updateColumn->addWidget(m_autoCheck);
    auto *checkRow = new QHBoxLayout;
    checkRow->setSpacing(10);
    m_check = new OutlineButton(tr("Check for Updates…"));
    m_check->setEnabled(isConfigured());
    connect(m_check, &QPushButton::clicked, this, [this] {
        // Asked again at the click, so the updater is never used through a null pointer.
        if (isConfigured())
            m_context.updater->checkForUpdates();
    });
    checkRow->addWidget(m_check);
    // Either the notice or a stretch takes the rest of the row, so the button stays at the left in
    // both cases.
    if (!isConfigured()) {
        auto *notice = new ThemedLabel(tr("Updates aren’t set up in this build."), DesignStyle::font(11.5),
                                       Theme::inkTertiary);
        notice->setWordWrap(true);
        checkRow->addWidget(notice, 1);
    } else {
        checkRow->addStretch(1);
    }
    updateColumn->addLayout(checkRow);
    page->addWidget(new SettingRow(
        tr("Updates"), tr("Checked against Quorvane’s own update feed. Nothing about you or your clipboard is sent."),
        updates, this));

    auto *promise = new QWidget;
    auto *promiseColumn = new QVBoxLayout(promise);
    promiseColumn->setContentsMargins(0, 0, 0, 0);
    promiseColumn->setSpacing(8);
    for (const QString &text : {tr("Clipboard content never leaves this computer."), tr("History is encrypted on disk."),
                                tr("Secrets are caught before they are saved."), tr("No analytics. No crash reporting.")})
        promiseColumn->addWidget(promiseLine(text));
    page->addWidget(new SettingRow(tr("Privacy promise"), QString(), promise, this));

    m_replay = new OutlineButton(tr("Replay onboarding"));
    // The callback is optional. Without one the button is disabled, and the handler tests it once
    // more before the call.
    m_replay->setEnabled(bool(m_context.replayOnboarding));
    connect(m_replay, &QPushButton::clicked, this, [this] {
        if (m_context.replayOnboarding)
            m_context.replayOnboarding();
    });
    page->addWidget(new SettingRow(tr("Onboarding"), tr("The first-launch walkthrough."), m_replay, this));

    page->addSpacing(14);
    auto *note = new ThemedLabel(
        tr("Clipboard data never leaves this computer. Only update checks use the network."),
        DesignStyle::font(11, QFont::Normal, true), Theme::inkSecondary, this);
    note->setWordWrap(true);
    page->addWidget(note);
    // Gives the toggle its first state, so it is right even before the page is shown. The toggle
    // must exist by now.
    loadAutoCheck();
}

// The null test comes first, so a true result also means that the pointer can be used without
// another test.
bool AboutPage::isConfigured() const
{
    return m_context.updater && m_context.updater->isConfigured();
}

// Reads the setting again because it may have changed while the page was hidden.
void AboutPage::showEvent(QShowEvent *event)
{
    loadAutoCheck();
    QWidget::showEvent(event);
}

// Shows off without a configured updater; the updater is not asked in that case.
void AboutPage::loadAutoCheck()
{
    m_autoCheck->setChecked(isConfigured() && m_context.updater->automaticallyChecksForUpdates());
}

// Without a configured updater the choice is stored nowhere, and the next loadAutoCheck sets the
// toggle back to off.
void AboutPage::setAutoCheck(bool on)
{
    m_autoCheck->setChecked(on);
    if (isConfigured())
        m_context.updater->setAutomaticallyChecksForUpdates(on);
}
