/*
 * Turns one PasteboardItem into a single QMimeData carrying its text, data, files and markers,
 * then hands that to the clipboard or the primary selection. Both write methods build a fresh
 * object through mimeDataFor(), since setMimeData() takes ownership of what it is given. On xcb,
 * success means that this process owns the selection afterwards.
 */
#include "linux/SystemPasteboardWriter.h"

#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "linux/PasteboardMimeMapping.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QString mimeTypeForData(const QString &type)
{
    if (type == PasteboardType::png)
        return QStringLiteral("image/png");
    if (type == PasteboardType::tiff)
        return QStringLiteral("image/tiff");
    if (type == PasteboardType::html)
        return QStringLiteral("text/html");
    if (type == PasteboardType::rtf)
        return QStringLiteral("text/rtf");
    // A type without a case above goes out under its own identifier.
    return type;
}

} // namespace

SystemPasteboardWriter::SystemPasteboardWriter(QClipboard *pasteboard) : m_pasteboard(pasteboard) { }

QMimeData *SystemPasteboardWriter::mimeDataFor(const PasteboardItem &item)
{
    auto *mimeData = new QMimeData;
    if (item.string)
        mimeData->setText(*item.string);
    for (auto it = item.data.cbegin(); it != item.data.cend(); ++it)
        mimeData->setData(mimeTypeForData(it.key()), it.value());
    if (!item.fileURLs.isEmpty()) {
        mimeData->setUrls(item.fileURLs);
        // File managers of GNOME and its relatives paste files from this form only.
        QByteArray copied("copy");
        for (const QUrl &url : item.fileURLs)
            copied += '\n' + url.toEncoded();
        mimeData->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    }
    // Markers other than the concealed one carry no bytes, so their presence is the signal; each
    // must map to at least one MIME type, as constFirst() needs a non-empty list.
    for (const QString &marker : item.markers) {
        if (marker == PasteboardMarker::concealed)
            mimeData->setData(PasteboardMimeMapping::passwordManagerHint, QByteArrayLiteral("secret"));
        else
            mimeData->setData(PasteboardMimeMapping::mimeTypesForIdentifier(marker).constFirst(), QByteArray());
    }
    return mimeData;
}

bool SystemPasteboardWriter::write(const PasteboardItem &item)
{
    if (!m_pasteboard)
        return false;
    m_pasteboard->setMimeData(mimeDataFor(item), QClipboard::Clipboard);
    // Off X11 (offscreen, tests) the clipboard lives in this process and is always ours.
    if (QGuiApplication::platformName() == u"xcb")
        return m_pasteboard->ownsClipboard();
    return true;
}

bool SystemPasteboardWriter::writePrimarySelection(const PasteboardItem &item)
{
    // Where the platform has no primary selection, nothing is written and the caller gets false.
    if (!m_pasteboard || !m_pasteboard->supportsSelection())
        return false;
    m_pasteboard->setMimeData(mimeDataFor(item), QClipboard::Selection);
    return QGuiApplication::platformName() != u"xcb" || m_pasteboard->ownsSelection();
}
