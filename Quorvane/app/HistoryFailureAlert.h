#pragma once

#include <QCoreApplication>
#include <QString>

// The critical alert of a history that cannot be opened: its folder, its file or its
// key. Also said on standard error, since the alert may have no one to see it. Returns
// once the user chose "Quit" or a quit signal closed it.
class HistoryFailureAlert
{
    Q_DECLARE_TR_FUNCTIONS(AppDelegate)

public:
    static void show(const QString &description);
};
