/*
 * Logs the failure, then shows a modal alert whose only button is Quit.
 */
#include "app/HistoryFailureAlert.h"

#include "app/AppLogging.h"

#include <QMessageBox>

void HistoryFailureAlert::show(const QString &description)
{
    const QString message = tr("Quorvane can’t open its encrypted history");
    const QString informative =
        tr("The history database or its keyring key could not be opened. Quorvane will quit so "
           "nothing is recorded unprotected.")
        + QStringLiteral("\n\n") + description;
    // Logged before the alert opens, since exec() blocks until it is closed and the log would stay
    // silent for that long.
    qCCritical(quorvaneAppLog, "can’t open its encrypted history: %s", qPrintable(description));

    QMessageBox alert(QMessageBox::Critical, tr("Quorvane"), message, QMessageBox::NoButton);
    alert.setInformativeText(informative);
    alert.addButton(tr("Quit"), QMessageBox::AcceptRole);
    alert.exec();
}
