#pragma once

#include <QDateTime>
#include <QString>

// A date as the lists show it: relative to now in abbreviated units ("5 min. ago",
// "in 2 hr.") when it lies less than a day back or in the future, else its short date
// in the current locale and time zone.
QString relativeDateText(const QDateTime &date, const QDateTime &now);
