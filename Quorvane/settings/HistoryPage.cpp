/*
 * Builds the page's rows and keeps them in step with two sources, the settings store and the clip
 * store. A setting goes from its control into the settings store, whose change signal brings the
 * stored value back to the control. A deletion goes through requestClear, which asks, to
 * confirmClear, which calls the clip store, and ends in reload. That gathers three answers into
 * one Figures object for showFigures. The answers are handled in the page's own thread, so the
 * read generation and the count of pending work need no lock.
 */
#include "settings/HistoryPage.h"

#include "capture/FailureDescription.h"
#include "design/DesignStyle.h"
#include "design/OutlineButton.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "platform/Clock.h"
#include "settings/LedgerSegmented.h"
#include "settings/PageHeader.h"
#include "settings/RetentionTrack.h"
#include "settings/SettingRow.h"
#include "preferences/SettingsStore.h"
#include "display/SourceAppLookup.h"
#include "store/ClipStore.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stacks the children in a new widget that takes them over through its layout. The left alignment
// lets each child keep its own width instead of being stretched to the column's.
QWidget *column(int spacing, std::initializer_list<QWidget *> children)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child, 0, Qt::AlignLeft);
    return box;
}

OutlineButton *dangerButton(const QString &text)
{
    return new OutlineButton(text, OutlineButtonStyle::window().tinted(Theme::danger, 0.6));
}

} // namespace

HistoryPage::HistoryPage(const SettingsContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    SettingsStore &store = *m_context.store;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(
        new PageHeader(tr("History"), tr("What Quorvane has stored on this computer, and for how long."), this));

    m_count = new ThemedLabel(countText(0), DesignStyle::font(13, QFont::Normal, true), Theme::ink);
    page->addWidget(new SettingRow(tr("Stored clips"), tr("Encrypted with SQLCipher (AES-256)."), m_count, this));

    m_retention = new RetentionTrack({{int(RetentionChoice::day1), tr("1 day")},
                                      {int(RetentionChoice::day7), tr("7 days")},
                                      {int(RetentionChoice::day30), tr("30 days")},
                                      {int(RetentionChoice::year1), tr("1 year")},
                                      {int(RetentionChoice::forever), tr("Forever")}},
                                     int(store.retention()));
    m_retention->setAccessibleName(tr("History retention"));
    connect(m_retention, &RetentionTrack::activated, this, [this](const QVariant &value) {
        // The assignment prunes before it returns; the figures are read after that.
        m_context.store->set(SettingsKey::retention, rawValue(RetentionChoice(value.toInt())));
        reload();
    });
    page->addWidget(new SettingRow(tr("History retention"),
                                   tr("Older clips are securely erased. Pinned items are kept."), m_retention, this));

    m_bytes = new ThemedLabel(bytesText(0), DesignStyle::font(13, QFont::Normal, true), Theme::ink);
    auto *usage = new QWidget;
    auto *usageRow = new QHBoxLayout(usage);
    usageRow->setContentsMargins(0, 0, 0, 0);
    usageRow->setSpacing(8);
    usageRow->addWidget(m_bytes);
    usageRow->addWidget(new ThemedLabel(tr("used"), DesignStyle::font(11, QFont::Normal, true), Theme::inkTertiary));
    usageRow->addStretch(1);
    m_imageLimit = new LedgerSegmented({{int(ImageLimitChoice::mb500), tr("500 MB")},
                                        {int(ImageLimitChoice::gb1), tr("1 GB")},
                                        {int(ImageLimitChoice::gb5), tr("5 GB")},
                                        {int(ImageLimitChoice::unlimited), tr("Unlimited")}},
                                       int(store.imageLimit()));
    m_imageLimit->setAccessibleName(tr("Image storage limit"));
    connect(m_imageLimit, &LedgerSegmented::activated, this, [this](const QVariant &value) {
        // The assignment enforces the new limit before it returns.
        m_context.store->set(SettingsKey::imageLimit, rawValue(ImageLimitChoice(value.toInt())));
        reload();
    });
    page->addWidget(new SettingRow(tr("Image storage"),
                                   tr("Oldest unpinned images are erased when the limit is exceeded."),
                                   column(10, {usage, m_imageLimit}), this));

    m_dedupe = new TealToggle;
    m_dedupe->setAccessibleName(tr("Merge duplicates"));
    // Sets the state and the word together, at first and on later changes of the setting.
    // setChecked doesn't emit clicked, so this can't write the value back to the store.
    const auto showDedupe = [this](bool on) {
        m_dedupe->setChecked(on);
        m_dedupe->setText(on ? tr("on") : tr("off"));
    };
    showDedupe(store.dedupeEnabled());
    connect(m_dedupe, &QAbstractButton::clicked, this,
            [this](bool on) { m_context.store->set(SettingsKey::dedupeEnabled, on); });
    // Covers changes made anywhere, not just on this page. The controls reread the stored value,
    // so they show what the store holds rather than what was clicked.
    connect(&store, &SettingsStore::changed, this, [this, showDedupe](SettingsKey key) {
        if (key == SettingsKey::retention)
            m_retention->setSelection(int(m_context.store->retention()));
        else if (key == SettingsKey::imageLimit)
            m_imageLimit->setSelection(int(m_context.store->imageLimit()));
        else if (key == SettingsKey::dedupeEnabled)
            showDedupe(m_context.store->dedupeEnabled());
    });
    page->addWidget(new SettingRow(
        tr("Merge duplicates"), tr("Copying the same content again moves it to the top instead of adding a new row."),
        m_dedupe, this));

    m_clearLastHour = dangerButton(tr("Clear last hour…"));
    connect(m_clearLastHour, &QPushButton::clicked, this,
            [this] { requestClear({PendingClear::Kind::lastHour, {}}); });
    page->addWidget(new SettingRow(tr("Clear last hour"), tr("Removes clips from the past hour. Pinned items are kept."),
                                   m_clearLastHour, this));

    m_clearFromApp = dangerButton(tr("Clear from app…"));
    m_appMenu = new QMenu(m_clearFromApp);
    m_clearFromApp->setMenu(m_appMenu);
    // Must follow the creation of m_appMenu, which it fills. No read has answered yet, so
    // m_figures.apps is none and the menu holds a single disabled entry.
    rebuildAppMenu();
    page->addWidget(new SettingRow(tr("Clear from app"),
                                   tr("Removes everything copied from one app. Pinned items are kept."),
                                   m_clearFromApp, this));

    m_clearAll = dangerButton(tr("Clear all…"));
    connect(m_clearAll, &QPushButton::clicked, this, [this] { requestClear({PendingClear::Kind::all, {}}); });
    page->addWidget(
        new SettingRow(tr("Clear all"), tr("Pinned items are kept. This can’t be undone."), m_clearAll, this));

    m_error = new ThemedLabel(QString(), DesignStyle::font(12), Theme::danger, this);
    m_error->setWordWrap(true);
    m_error->hide();
    page->addWidget(m_error);
}

QString HistoryPage::countText(const std::optional<qint64> &count)
{
    // None gets a dash, while a count of 0 is a real answer and is written out. In an English
    // locale 1234 becomes "1,234 clips".
    if (!count)
        return QStringLiteral("\u2014");
    return tr("%1 clips").arg(QLocale().toString(*count));
}

QString HistoryPage::bytesText(qint64 bytes)
{
    // SI units count in thousands, so 1,500,000 bytes read as 1.5 MB in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString HistoryPage::countText() const
{
    return m_count->text();
}

QString HistoryPage::imageBytesText() const
{
    return m_bytes->text();
}

QString HistoryPage::errorText() const
{
    // Asks isHidden and not isVisible, because a label on a page that isn't on screen is not
    // visible even while it holds an error. Hiding keeps the old text, so the text alone can't
    // tell.
    return m_error->isHidden() ? QString() : m_error->text();
}

void HistoryPage::showEvent(QShowEvent *event)
{
    // Read once the show is through: the store's threads starting on the figures would
    // otherwise contend with the window being mapped and painted.
    QTimer::singleShot(0, this, &HistoryPage::reload);
    QWidget::showEvent(event);
}

void HistoryPage::reload()
{
    ClipStore *store = m_context.clipStore;
    if (!store)
        return;
    // Numbers this read. If read 5 starts while read 4 is out, the answer to 4 finds
    // m_readGeneration at 5 and only lowers m_pendingWork.
    const quint64 generation = ++m_readGeneration;
    ++m_pendingWork;
    // As reads of the store they run after every write called before them, such as the
    // retention prune at launch or after a change: the figures show what a prune or
    // clear left, never what it was about to delete. The store answers in call order,
    // so the last answer completes the figures.
    auto figures = std::make_shared<Figures>();
    // The continuations share the Figures object, which lives as long as one of them holds it. A
    // failed count leaves its field none, and the empty handler ends the failure there, so the
    // other figures are still shown.
    store->count().then(this, [figures](qint64 count) { figures->count = count; }).onFailed(this, [] {});
    store->imageStorageBytes()
        .then(this, [figures](qint64 bytes) { figures->imageBytes = bytes; })
        .onFailed(this, [] {});
    const auto show = [this, generation, figures] {
        --m_pendingWork;
        // An older read that finishes late must not replace a newer one.
        if (generation == m_readGeneration)
            showFigures(*figures);
    };
    // Has to stay the last of the three calls, since its answer is the one that shows the figures.
    // Success and failure both end in show, so m_pendingWork falls again either way.
    store->countsBySourceApp()
        .then(this, [figures, show](const QList<SourceAppCount> &apps) {
            figures->apps = apps;
            show();
        })
        .onFailed(this, show);
}

void HistoryPage::showFigures(const Figures &figures)
{
    // Stored before the menu is rebuilt, as rebuildAppMenu reads the list from m_figures.
    m_figures = figures;
    m_count->setText(countText(figures.count));
    m_bytes->setText(bytesText(figures.imageBytes));
    rebuildAppMenu();
    emit figuresShown();
}

void HistoryPage::rebuildAppMenu()
{
    // Deletes the old actions, which the menu owns, and with them their connections, so no entry
    // of an earlier read can start a clear.
    m_appMenu->clear();
    if (!m_figures.apps) {
        m_appMenu->addAction(tr("Source apps could not be read"))->setEnabled(false);
        return;
    }
    if (m_figures.apps->isEmpty()) {
        m_appMenu->addAction(tr("No source apps in history"))->setEnabled(false);
        return;
    }
    for (const SourceAppCount &app : std::as_const(*m_figures.apps)) {
        const QString name = sourceAppName(app.bundle).value_or(app.bundle);
        QAction *action = m_appMenu->addAction(name + QStringLiteral(" \u00B7 ") + QLocale().toString(app.count));
        action->setData(app.bundle);
        // The bundle is captured by value: `app` is a loop reference into m_figures and is gone by
        // the time the entry is chosen.
        connect(action, &QAction::triggered, this,
                [this, bundle = app.bundle] { requestClear({PendingClear::Kind::app, bundle}); });
    }
}

void HistoryPage::requestClear(const PendingClear &clear)
{
    // One question at a time: a second request closes the dialog still open, which clears nothing,
    // and puts its own in that place.
    if (m_confirmation)
        m_confirmation->close();
    QString title;
    QString message;
    switch (clear.kind) {
    case PendingClear::Kind::lastHour:
        title = tr("Clear the last hour?");
        message = tr("Clips from the past hour, except pinned ones, will be permanently deleted. This can’t be undone.");
        break;
    case PendingClear::Kind::app:
        title = tr("Clear clips from this app?");
        message = tr("All clips copied from %1, except pinned ones, will be permanently deleted. This can’t be undone.")
                      .arg(sourceAppName(clear.bundle).value_or(clear.bundle));
        break;
    case PendingClear::Kind::all:
        title = tr("Clear clipboard history?");
        message = tr("All items except pinned ones will be permanently deleted. This can’t be undone.");
        break;
    }
    // The question is the message; the window's title, as the tray's alert's, only names it.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Clear History"), title, QMessageBox::NoButton, this);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(tr("Clear"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Enter and Escape both lead to Cancel by default, so deleting takes a deliberate choice of
    // the Clear button.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    // The clear acts on the choice this dialog was opened for, whatever happens to the
    // page's state while it is open.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, confirm, clear](QAbstractButton *button) {
        // The signal comes for Cancel as well, hence the comparison. The property marks the box as
        // answered, so a second click before the box is gone doesn't start the same deletion
        // again.
        if (button == confirm && box->property("answered").isNull()) {
            box->setProperty("answered", true);
            confirmClear(clear);
        }
    });
    m_confirmation = box;
    box->open();
}

void HistoryPage::confirmClear(const PendingClear &clear)
{
    ClipStore *store = m_context.clipStore;
    if (!store)
        return;
    // Read at confirmation, not when the dialog opened: opened at 14:00 and confirmed at 14:05,
    // the last hour starts at 13:05. A clock in the context takes precedence over the system's.
    const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTimeUtc();
    m_error->hide();
    ++m_pendingWork;
    // Empty until a case below assigns it. A new Kind needs its own case, or the continuations
    // would hang on a future that no store call stands behind.
    QFuture<qint64> deletion;
    switch (clear.kind) {
    case PendingClear::Kind::lastHour: deletion = store->deleteUsedSince(now.addSecs(-3600), true); break;
    case PendingClear::Kind::app: deletion = store->deleteFromSource(clear.bundle, true); break;
    case PendingClear::Kind::all: deletion = store->clearAll(true); break;
    }
    // Shared by success and failure. With only this clear pending, the count goes from 1 to 0 and
    // reload raises it to 1 again, so clearFinished comes before the new figures are shown.
    const auto finished = [this] {
        --m_pendingWork;
        reload();
        emit clearFinished();
    };
    deletion.then(this, [finished](qint64) { finished(); })
        .onFailed(this, [this, finished] {
            // std::current_exception works here because Qt calls the handler while the exception
            // is being handled. The text is set before finished runs, so a receiver of
            // clearFinished can already read errorText.
            m_error->setText(tr("Nothing was cleared: the history could not be changed (%1).")
                                 .arg(describeFailure(std::current_exception())));
            m_error->show();
            finished();
        });
}
