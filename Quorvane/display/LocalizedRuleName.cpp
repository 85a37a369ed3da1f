/*
 * Builds a readable name from the id, then returns it unless the translator has an entry.
 */
#include "display/LocalizedRuleName.h"

#include <QCoreApplication>
#include <QStringList>

QString localizedRuleName(const QString &ruleID)
{
    QStringList words = ruleID.split(u'-', Qt::SkipEmptyParts);
    for (QString &word : words) {
        // A surrogate pair takes two UTF-16 units, which must be uppercased together.
        const qsizetype first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(first).toUpper() + word.mid(first);
    }
    const QString fallback = words.join(u' ');
    const QByteArray key = "rule." + ruleID.toUtf8();
    const QString translated = QCoreApplication::translate("SecretRule", key.constData());
    // translate() hands back the key itself when it finds nothing.
    return translated == QString::fromUtf8(key) ? fallback : translated;
}
