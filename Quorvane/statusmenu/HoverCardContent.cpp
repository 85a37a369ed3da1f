/*
 * Turns a clip into the texts and the image its hover card shows. make() picks the form, then adds
 * a footer and a metadata line, which every form has. The current time is passed in, so the
 * countdown and the age are reckoned from the same moment.
 */
#include "statusmenu/HoverCardContent.h"

#include "display/ClipDisplayKind.h"
#include "display/ClipItem.h"
#include "display/CountdownFormat.h"
#include "display/LocalizedRuleName.h"
#include "display/RelativeDateText.h"
#include "display/SourceAppLookup.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
// Looks strings up under one fixed context, which the translations have to use too.
QString tr(const char *text)
{
    return QCoreApplication::translate("HoverCardContent", text);
}
} // namespace

HoverCardContent HoverCardContent::make(const ClipItem &item, const std::optional<LoadedImage> &image,
                                        const QDateTime &now)
{
    HoverCardContent content;
    content.sourceBundle = item.sourceBundle;
    // Tested before the kind, so a masked image lands here as well and neither its picture nor the
    // preview text is copied into the content.
    if (item.isMasked) {
        content.form = Form::masked;
        content.text = item.title;
        content.isMonospaced = true;
        if (item.expiresAt)
            content.countdown = tr("Destroys in ")
                                + CountdownFormat::format(std::max<qint64>(0, now.msecsTo(*item.expiresAt)) / 1000.0);
    } else if (item.kind == ClipDisplayKind::image) {
        // An image not loaded and one loaded as null are treated alike, here and in
        // metadataLine().
        if (image && !image->image.isNull()) {
            content.form = Form::image;
            content.image = image->image;
        } else {
            content.form = Form::imageUnavailable;
            content.text = tr("Image preview unavailable");
        }
    } else {
        // The form is not set in this branch and keeps its initial value.
        content.text = previewText(item);
        content.isMonospaced = item.isMonospaced;
    }
    const QString age = relativeDateText(item.createdAt, now);
    const QString name = sourceAppName(item.sourceBundle).value_or(QString());
    // Without a known source name the age stands alone, with no separator before it.
    content.footer = name.isEmpty() ? age : name + QStringLiteral(" · ") + age;
    content.metadata = metadataLine(item, image);
    return content;
}

QString HoverCardContent::previewText(const ClipItem &item)
{
    QString text = item.previewText.value_or(QString());
    // Cut before trimming, so surrounding spaces count towards the limit. A cut text is textLimit
    // + 1 long with its ellipsis, less what trimming takes off.
    if (text.size() > textLimit)
        text = text.left(textLimit) + QStringLiteral("…");
    return text.trimmed();
}

QString HoverCardContent::metadataLine(const ClipItem &item, const std::optional<LoadedImage> &image)
{
    QStringList parts;
    if (item.isMasked) {
        parts.append(item.ruleID ? localizedRuleName(*item.ruleID) : tr("Sensitive item"));
    } else if (item.kind == ClipDisplayKind::image) {
        if (image && !image->image.isNull()) {
            parts.append(QStringLiteral("%1×%2").arg(image->pixelWidth).arg(image->pixelHeight));
            // SI units count in thousands: 1,500,000 bytes read as 1.5 MB in an English locale.
            parts.append(QLocale().formattedDataSize(image->bytes, 1, QLocale::DataSizeSIFormat));
        } else if (item.imageDimensions) {
            parts.append(*item.imageDimensions);
        }
    } else {
        parts.append(tr("%1 characters").arg(item.charCount));
        // A single line goes unmentioned; 120 characters on 3 lines give "120 characters · 3
        // lines".
        if (item.lineCount > 1)
            parts.append(tr("%1 lines").arg(item.lineCount));
    }
    // An image neither loaded nor of known dimensions has no parts, which gives an empty line.
    return parts.join(QStringLiteral(" · "));
}
