#pragma once

#include "platform/PasteboardWriter.h"

#include <QPointer>

class QClipboard;
class QMimeData;

// Writes to the system clipboard (and, for a paste key that reads it, the primary
// selection) as one QMimeData: text, images as image/png, rich text
// as text/html or text/rtf, files as text/uri-list and x-special/gnome-copied-files, our
// private marker as application/x-quorvane-internal, and for the concealed marker the
// password managers' hint x-kde-passwordManagerHint = "secret".
class SystemPasteboardWriter final : public PasteboardWriter
{
public:
    explicit SystemPasteboardWriter(QClipboard *pasteboard);

    bool write(const PasteboardItem &item) override;
    bool writePrimarySelection(const PasteboardItem &item) override;

    // The MIME data for an item, as written.
    static QMimeData *mimeDataFor(const PasteboardItem &item);

private:
    QPointer<QClipboard> m_pasteboard;
};
