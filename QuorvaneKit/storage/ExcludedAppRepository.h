#pragma once

#include <QString>
#include <QStringList>

class ClipDatabase;
class Connection;

// The source applications whose copies are never recorded, kept in the encrypted store
// and compared without regard to letter case by every statement, so two identifiers
// that differ only in case are never both stored. Identifiers are untrusted text from
// other programs and only ever reach SQL as bound values. Every failure throws
// DatabaseError; a failed write leaves the table as it was.
class ExcludedAppRepository
{
public:
    explicit ExcludedAppRepository(ClipDatabase &database) : m_database(&database) {}

    // The "meta" key whose presence says the default list was written once.
    static QString seededKey();

    // Ordered without regard to case.
    QStringList list() const;
    // Leading and trailing spaces and tabs are ignored; line breaks are not.
    bool contains(const QString &bundleID) const;
    // Trimmed of white space and line breaks; nothing is written when nothing is left.
    void add(const QString &bundleID) const;
    // The identifier as given, in any letter case.
    void remove(const QString &bundleID) const;
    // Replaces the whole list in one write: each identifier trimmed, empty ones skipped,
    // later case variants of an earlier one ignored.
    void resetToDefaults(const QStringList &bundleIDs) const;
    // Writes `bundleIDs` (as given) and the seeded flag the first time only; true when it
    // wrote them now. A list the user has emptied since is left empty.
    bool seedDefaultsIfNeeded(const QStringList &bundleIDs) const;

    // Inside the caller's write transaction: inserts the identifier unchanged unless it
    // is present in some letter case.
    static void addIfAbsent(Connection &connection, const QString &bundleID);

private:
    ClipDatabase *m_database;
};
