#pragma once

#include "platform/ApplicationCatalog.h"

#include <QDialog>
#include <QFutureWatcher>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

// Lets the user pick one installed application by its desktop entry: its name, icon and
// identifier, filtered by what is typed. The entries are read on a worker; the dialog
// waits for that read only when it is destroyed while one runs.
class ApplicationChooser final : public QDialog
{
    Q_OBJECT

public:
    ApplicationChooser(ApplicationCatalog &catalog, QWidget *parent = nullptr);
    ~ApplicationChooser() override;

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    QPushButton *excludeButton() const { return m_exclude; }
    bool isListing() const { return m_listing.isRunning(); }
    // The identifier of the selected application, if any.
    std::optional<QString> chosenIdentifier() const;

signals:
    // The installed applications are on the list.
    void listed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showApplications(QList<InstalledApplication> applications);
    void applyFilter();

    QLineEdit *m_filter;
    QListWidget *m_list;
    QPushButton *m_exclude;
    QFutureWatcher<QList<InstalledApplication>> m_listing;
};
