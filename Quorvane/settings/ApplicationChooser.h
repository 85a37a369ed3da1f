#pragma once

#include "platform/ApplicationCatalog.h"

#include <QDialog>
#include <QFutureWatcher>

#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

// Lets the user pick one installed application by its desktop entry: its name, icon and
// identifier, filtered by what is typed. The entries are read on a worker, which keeps
// the catalog alive; a dialog closed before the read is done drops its answer.
class ApplicationChooser final : public QDialog
{
    Q_OBJECT

public:
    ApplicationChooser(std::shared_ptr<ApplicationCatalog> catalog, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    QPushButton *excludeButton() const { return m_exclude; }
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
