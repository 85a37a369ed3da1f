#pragma once

#include "platform/Notices.h"

#include <QList>
#include <QPair>

// Records every notice as (summary, body).
class FakeNotices final : public Notices
{
public:
    QList<QPair<QString, QString>> shown;

    void show(const QString &summary, const QString &body) override { shown.append({summary, body}); }
};
