#include "panel/PanelSections.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace {

// A medium date as the locale writes it ("Jan 5, 2026", "5 janv. 2026"): its long
// format without the weekday and with the month abbreviated.
// The format is derived once per locale: compiling the expression for every clip of a
// rebuild cost more than the rest of the rebuild.
QString mediumDateText(const QDate &date)
{
    const QLocale locale;
    thread_local std::optional<std::pair<QLocale, QString>> cached;
    if (!cached || cached->first != locale) {
        QString format = locale.dateFormat(QLocale::LongFormat);
        format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
        format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        cached.emplace(locale, format.trimmed());
    }
    return locale.toString(date, cached->second);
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
    // Clips of one earlier day share its section: it is worked out once per run of them.
    QDateTime dayStart;
    QDateTime dayEnd;
    Section day;
    for (int index = 0; index < items.size(); ++index) {
        const ClipItem &item = items.at(index);
        Section section;
        if (!item.pinned && dayEnd.isValid() && item.lastUsedAt >= dayStart && item.lastUsedAt < dayEnd) {
            section = day;
        } else {
            section = sectionFor(item, now, zone);
            if (section.id.startsWith(u"d-")) {
                const QDate date = item.lastUsedAt.toTimeZone(zone).date();
                dayStart = date.startOfDay(zone);
                dayEnd = date.addDays(1).startOfDay(zone);
                day = section;
            }
        }
        if (index == 0 || section.id != lastSection) {
            rows.append(PanelRow::header(section.id, section.title));
            lastSection = section.id;
        }
        rows.append(PanelRow::clip(item, index));
    }
    return rows;
}

} // namespace PanelSections
