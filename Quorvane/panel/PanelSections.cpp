#include "panel/PanelSections.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace {

// A medium date as the locale writes it ("Jan 5, 2026", "5 janv. 2026"): its long
// format without the weekday and with the month abbreviated.
QString mediumDateText(const QDate &date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace

namespace PanelSections {

Section sectionFor(const ClipItem &item, const QDateTime &now, const QTimeZone &zone)
{
    if (item.pinned)
        return {QStringLiteral("pinned"), QCoreApplication::translate("PanelSections", "Pinned")};
    // A clock set back (last use in the future) counts as just now too.
    if (item.lastUsedAt.secsTo(now) < 300)
        return {QStringLiteral("now"), QCoreApplication::translate("PanelSections", "Just now")};
    const QDateTime used = item.lastUsedAt.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    if (used.date() == today) {
        const int hour = used.time().hour();
        return {QStringLiteral("today-%1").arg(hour),
                QCoreApplication::translate("PanelSections", "Today · %1")
                    .arg(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')))};
    }
    if (used.date() == today.addDays(-1))
        return {QStringLiteral("yesterday"), QCoreApplication::translate("PanelSections", "Yesterday")};
    const QDateTime startOfDay = used.date().startOfDay(zone);
    return {QStringLiteral("d-%1").arg(startOfDay.toSecsSinceEpoch()), mediumDateText(used.date())};
}

QList<PanelRow> buildRows(const QList<ClipItem> &items, const QDateTime &now, const QTimeZone &zone)
{
    QList<PanelRow> rows;
    rows.reserve(items.size() + 8);
    QString lastSection;
    for (int index = 0; index < items.size(); ++index) {
        const ClipItem &item = items.at(index);
        const Section section = sectionFor(item, now, zone);
        if (index == 0 || section.id != lastSection) {
            rows.append(PanelRow::header(section.id, section.title));
            lastSection = section.id;
        }
        rows.append(PanelRow::clip(item, index));
    }
    return rows;
}

} // namespace PanelSections
