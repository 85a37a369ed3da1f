#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Everything capture reads from the system pasteboard goes through here, so that the
// monitor and the content reader also run against a fake. The change count is read on
// the monitor's thread; the content of a change is read on the capture thread, by one
// thread at a time.
class PasteboardAccess
{
public:
    virtual ~PasteboardAccess() = default;

    // Grows with every change of the pasteboard's content.
    virtual qint64 changeCount() const = 0;

    // Where the system announces changes (XFixes on X11), `onChange` is called on the
    // thread that counts them, right after the count has moved; an empty function ends
    // the announcements. Elsewhere nothing is announced and the caller polls the count.
    virtual void setOnChange(std::function<void()> /*onChange*/) {}

    // The type identifiers of the current content in the pasteboard's order; empty when
    // it offers none. Throws PasteboardReadError when the owner announced content but
    // did not say what it holds in time: the caller treats that change as consumed.
    virtual QStringList types() = 0;

    // The plain text ("public.utf8-plain-text"), or none.
    virtual std::optional<QString> string() = 0;

    // The bytes offered for one type identifier, or none.
    virtual std::optional<QByteArray> data(const QString &type) = 0;

    // The file URLs on the pasteboard in order; other URLs are left out. Empty when
    // there are none.
    virtual QList<QUrl> fileURLs() = 0;

    // Some owners replace their content while keeping the clipboard (Tk does), which
    // announces nothing and leaves the count as it was. Looks, at a bounded cost, whether
    // the owner of the change last read as text now offers other text; if so the count
    // moves and the change is announced. Called on the thread that reads content, while
    // no change is being read. Where every new content is announced, nothing to do.
    virtual void checkUnannouncedChange() {}

    // For quitting: a read in progress, and every read after, gives up at once (types()
    // throws PasteboardReadError::Case::cancelled, the others answer none). Any thread
    // may call it. Where reads never wait, there is nothing to cancel.
    virtual void cancelReads() {}
};
