/*
 * Fills a list with the installed applications and keeps the Exclude button in step with the row
 * chosen. The constructor shows a placeholder row and hands the read to a worker; when the watcher
 * reports its end, showApplications sorts the answer, fills the list and runs applyFilter, so text
 * typed during the wait counts at once. Later edits of the filter run applyFilter again.
 * chosenIdentifier is the shared test of a valid choice, both for the button and for an activated
 * row.
 */
#include "settings/ApplicationChooser.h"

#include "settings/AppChip.h"
#include "display/SourceAppLookup.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

// Placeholder rows leave this role unset, and the empty identifier tells them from applications.
constexpr int identifierRole = Qt::UserRole;

} // namespace

ApplicationChooser::ApplicationChooser(std::shared_ptr<ApplicationCatalog> catalog, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Exclude an app"));
    setModal(true);
    resize(440, 480);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Copies made in the chosen app are never captured."), this));
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(tr("Filter by name or identifier"));
    m_filter->setAccessibleName(tr("Filter applications"));
    m_filter->setClearButtonEnabled(true);
    column->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(tr("Installed applications"));
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    m_list->addItem(tr("Reading the installed applications…"));
    // Without flags the row can't be selected, so chosenIdentifier turns it down.
    m_list->item(0)->setFlags(Qt::NoItemFlags);
    column->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    m_exclude = buttons->addButton(tr("Exclude"), QDialogButtonBox::AcceptRole);
    m_exclude->setEnabled(false);
    // Enter in the filter field presses the default button, as long as it is enabled.
    m_exclude->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_filter, &QLineEdit::textChanged, this, &ApplicationChooser::applyFilter);
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this] { m_exclude->setEnabled(chosenIdentifier().has_value()); });
    connect(m_list, &QListWidget::itemActivated, this, [this] {
        if (chosenIdentifier())
            accept();
    });
    // Down and Up from the filter move through the list.
    m_filter->installEventFilter(this);
    // Connected before the watcher gets its future, so that even a read that ends at once is
    // reported. The slot runs on the dialog's thread, where the widgets may be touched.
    connect(&m_listing, &QFutureWatcher<QList<InstalledApplication>>::finished, this,
            [this] { showApplications(m_listing.result()); });
    m_listing.setFuture(QtConcurrent::run([catalog = std::move(catalog)] { return catalog->installed(); }));
}

std::optional<QString> ApplicationChooser::chosenIdentifier() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // A row can stay current after the filter has hidden it, so being current is not enough to
    // count as chosen.
    if (!item || item->isHidden() || !(item->flags() & Qt::ItemIsSelectable))
        return std::nullopt;
    const QString identifier = item->data(identifierRole).toString();
    return identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier);
}

void ApplicationChooser::showApplications(QList<InstalledApplication> applications)
{
    m_list->clear();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<std::pair<QString, InstalledApplication>> named;
    // The name is worked out before the move empties the application.
    for (InstalledApplication &application : applications)
        named.append({AppChip::displayName(application.identifier, application.entry), std::move(application)});
    std::stable_sort(named.begin(), named.end(), [&collator](const auto &l, const auto &r) {
        const int order = collator.compare(l.first, r.first);
        // Equal names fall back to the identifier, so two applications that share a name keep a
        // fixed order whatever order the catalog lists them in.
        return order != 0 ? order < 0 : l.second.identifier < r.second.identifier;
    });
    for (const auto &[name, application] : std::as_const(named)) {
        // Passing the list as the parent appends the item and makes the list its owner. The text
        // holds both name and identifier, which lets the filter match either.
        auto *item = new QListWidgetItem(SourceAppLookup::entryIcon(application.entry.icon),
                                         name + QStringLiteral("  \u00B7  ") + application.identifier, m_list);
        item->setData(identifierRole, application.identifier);
        item->setToolTip(application.identifier);
    }
    if (named.isEmpty()) {
        m_list->addItem(tr("No installed applications were found."));
        m_list->item(0)->setFlags(Qt::NoItemFlags);
    }
    applyFilter();
    emit listed();
}

void ApplicationChooser::applyFilter()
{
    const QString needle = m_filter->text().trimmed();
    QListWidgetItem *firstShown = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const QString identifier = item->data(identifierRole).toString();
        // Rows without an identifier are messages and stay visible whatever is typed.
        const bool shown = identifier.isEmpty() || needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !firstShown && !identifier.isEmpty())
            firstShown = item;
    }
    // The user's choice survives as long as it still matches. Otherwise the first match takes
    // over, and with no match the null pointer clears the current row, which disables Exclude.
    if (!m_list->currentItem() || m_list->currentItem()->isHidden())
        m_list->setCurrentItem(firstShown);
    m_exclude->setEnabled(chosenIdentifier().has_value());
}

bool ApplicationChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            // The list handles the key while the focus stays in the filter, so typing can go on;
            // returning true keeps the key from the field itself.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
