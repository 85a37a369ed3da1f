#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Statement;

// The current row of a statement, read by column name (or index). Valid only until
// the statement steps again or is reset. Reading a value of the wrong type, or NULL
// through a non-optional accessor, throws DatabaseError (SQLITE_MISMATCH); a name the
// row does not have throws DatabaseError (SQLITE_RANGE).
class Row
{
public:
    explicit Row(const Statement &statement) : m_statement(&statement) {}

    int columnCount() const;
    QString columnName(int index) const;
    // The index of the leftmost column with that name (compared without regard to
    // ASCII case), or -1.
    int columnIndex(const QString &name) const;
    bool hasColumn(const QString &name) const { return columnIndex(name) >= 0; }

    bool isNull(const QString &name) const { return isNull(indexOf(name)); }
    QString text(const QString &name) const { return text(indexOf(name)); }
    std::optional<QString> optionalText(const QString &name) const { return optionalText(indexOf(name)); }
    qint64 int64(const QString &name) const { return int64(indexOf(name)); }
    std::optional<qint64> optionalInt64(const QString &name) const { return optionalInt64(indexOf(name)); }
    double real(const QString &name) const { return real(indexOf(name)); }
    std::optional<double> optionalReal(const QString &name) const { return optionalReal(indexOf(name)); }
    QByteArray blob(const QString &name) const { return blob(indexOf(name)); }
    std::optional<QByteArray> optionalBlob(const QString &name) const { return optionalBlob(indexOf(name)); }

    bool isNull(int index) const;
    // TEXT only.
    QString text(int index) const;
    std::optional<QString> optionalText(int index) const;
    // INTEGER, or a REAL that holds a whole number in range.
    qint64 int64(int index) const;
    std::optional<qint64> optionalInt64(int index) const;
    // REAL or INTEGER.
    double real(int index) const;
    std::optional<double> optionalReal(int index) const;
    // BLOB, or the UTF-8 bytes of TEXT. An empty blob is an empty, non-null array.
    QByteArray blob(int index) const;
    std::optional<QByteArray> optionalBlob(int index) const;

private:
    int indexOf(const QString &name) const;
    int checkedIndex(int index) const;
    [[noreturn]] void throwMismatch(int index, const char *wanted) const;

    const Statement *m_statement;
};
