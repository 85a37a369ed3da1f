#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// The reference card of the keys that work while the clip panel is open.
class ShortcutsPage final : public QWidget
{
    Q_OBJECT

public:
    struct Row {
        QStringList keys; // one key cap each, shown as they stand
        QString label;    // translated
    };

    explicit ShortcutsPage(QWidget *parent = nullptr);

    static QList<Row> rows();
};
