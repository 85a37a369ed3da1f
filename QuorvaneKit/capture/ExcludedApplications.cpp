#include "capture/ExcludedApplications.h"

#include "capture/CaptureServiceLogging.h"
#include "capture/FailureDescription.h"
#include "store/ClipStore.h"

#include <QStringList>

namespace {

// Identifiers in a fixed order, so that the same set always writes the same rows.
QStringList sortedIdentifiers(const QSet<QString> &set)
{
    QStringList identifiers = set.values();
    identifiers.sort();
    return identifiers;
}

// The excluded applications as the table keeps them: trimmed, none empty, and compared
// the way its statements compare (SQLite's NOCASE folds ASCII letters only).
QSet<QString> storedForm(const QStringList &identifiers)
{
    QSet<QString> result;
    for (const QString &identifier : identifiers) {
        QString folded = identifier.trimmed();
        if (folded.isEmpty())
            continue;
        for (QChar &c : folded) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        result.insert(folded);
    }
    return result;
}

} // namespace

void ExcludedApplications::seed(const QSet<QString> &defaults)
{
    try {
        if (m_store->seedExcludedAppsWaited(sortedIdentifiers(defaults)).get())
            qCDebug(quorvaneCaptureServiceLog, "seeded the excluded apps");
        m_seeded = true;
    } catch (...) {
        qCWarning(quorvaneCaptureServiceLog, "seeding excluded apps failed: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
}

void ExcludedApplications::replace(const QSet<QString> &identifiers)
{
    // Compared with the table, not with the settings held before: after a start those
    // are the built-in defaults, which need not be what the table holds.
    bool rewrite = true;
    try {
        rewrite = storedForm(m_store->committedExcludedApps()) != storedForm(QStringList(identifiers.values()));
    } catch (...) {
        // Unreadable: try the rewrite, which reports its own failure.
    }
    if (!rewrite)
        return;
    try {
        m_store->resetExcludedAppsWaited(sortedIdentifiers(identifiers)).get();
        qCDebug(quorvaneCaptureServiceLog, "excluded apps updated, %lld given",
                static_cast<long long>(identifiers.size()));
    } catch (...) {
        qCWarning(quorvaneCaptureServiceLog, "updating excluded apps failed: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
}

QSet<QString> ExcludedApplications::current(const QSet<QString> &fallback) const
{
    try {
        const QStringList stored = m_store->committedExcludedApps();
        const QSet<QString> table(stored.cbegin(), stored.cend());
        return m_seeded ? table : table | fallback;
    } catch (...) {
        return fallback;
    }
}
