#include "palette/TransformLabel.h"

#include "transforms/ClipTransform.h"

#include <QCoreApplication>
#include <QHash>

namespace TransformLabel {

QString localizedTransformTitle(const ClipTransform &transform)
{
    const QByteArray key = "transform." + transform.id().toUtf8();
    const QString translated = QCoreApplication::translate("Transforms", key.constData());
    return translated == QLatin1String(key) ? transform.title() : translated;
}

QString transformSymbol(const ClipTransform &transform)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("json"), QStringLiteral("curlybraces")},
        {QStringLiteral("jwt"), QStringLiteral("lock.open")},
        {QStringLiteral("time"), QStringLiteral("clock")},
        {QStringLiteral("base64"), QStringLiteral("number.square")},
        {QStringLiteral("base64url"), QStringLiteral("number.square")},
        {QStringLiteral("url"), QStringLiteral("link")},
        {QStringLiteral("case"), QStringLiteral("textformat.abc")},
        {QStringLiteral("lines"), QStringLiteral("list.bullet")},
        {QStringLiteral("text"), QStringLiteral("textformat")},
    };
    const QStringList pieces = transform.id().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString group = pieces.isEmpty() ? QString() : pieces.first();
    return symbols.value(group, QStringLiteral("wand.and.stars"));
}

} // namespace TransformLabel
