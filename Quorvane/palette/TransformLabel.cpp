/*
 * Turns a transform's id into what a row shows: a title looked up among the translations and a
 * symbol chosen by group.
 */
#include "palette/TransformLabel.h"

#include "transforms/ClipTransform.h"

#include <QCoreApplication>
#include <QHash>

namespace TransformLabel {

QString localizedTransformTitle(const ClipTransform &transform)
{
    const QByteArray key = "transform." + transform.id().toUtf8();
    const QString translated = QCoreApplication::translate("Transforms", key.constData());
    // translate() hands back the key itself when it finds no translation, so an unchanged key
    // selects the transform's own title.
    return translated == QLatin1String(key) ? transform.title() : translated;
}

Symbol transformSymbol(const ClipTransform &transform)
{
    static const QHash<QString, Symbol> symbols{
        {QStringLiteral("json"), Symbol::curlyBraces},
        {QStringLiteral("jwt"), Symbol::lockOpen},
        {QStringLiteral("time"), Symbol::clock},
        {QStringLiteral("base64"), Symbol::numberSquare},
        {QStringLiteral("base64url"), Symbol::numberSquare},
        {QStringLiteral("url"), Symbol::link},
        {QStringLiteral("case"), Symbol::textFormatAbc},
        {QStringLiteral("lines"), Symbol::listBullet},
        {QStringLiteral("text"), Symbol::textFormat},
    };
    // An id "base64.decode" gives the group "base64" and so numberSquare. An id without pieces, or
    // a group not in the table, gets wandAndStars.
    const QStringList pieces = transform.id().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString group = pieces.isEmpty() ? QString() : pieces.first();
    return symbols.value(group, Symbol::wandAndStars);
}

} // namespace TransformLabel
