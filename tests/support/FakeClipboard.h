#pragma once

#include "FakePasteboardAccess.h"

#include "capture/PasteboardType.h"
#include "platform/PasteboardWriter.h"

#include <memory>

// One in-memory clipboard seen from both sides: what the writer puts there is what the
// access reads back, as one change, with the markers among the types. `writes` lists
// every item written; with `refuses` set, writes fail and change nothing.
class FakeClipboard final : public PasteboardWriter
{
public:
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    QList<PasteboardItem> writes;
    bool refuses = false;

    bool write(const PasteboardItem &item) override
    {
        if (refuses)
            return false;
        writes.append(item);
        QStringList types;
        if (item.string)
            types.append(QString(PasteboardType::string));
        types += item.data.keys();
        types += item.markers;
        access->copy(types, item.string, {}, item.fileURLs);
        return true;
    }

    // The capture side watches the clipboard alone.
    bool writePrimarySelection(const PasteboardItem &) override { return true; }

    // Another application copies plain text.
    void copyText(const QString &text) { access->copyText(text); }
    std::optional<QString> text() const { return access->plainText; }
};
