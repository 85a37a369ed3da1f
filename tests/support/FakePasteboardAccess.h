#pragma once

#include "capture/PasteboardAccess.h"
#include "capture/PasteboardReadError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

// An in-memory pasteboard. `copy` replaces the content and counts a change, as another
// application's copy would; the fields may also be changed directly (no new change).
// Every read is recorded in `reads`, in order, so tests can see what a step touched.
// `copy` may be called while the capture thread reads: the two take turns. `beforeRead`,
// when set, runs on the reading thread before each content read (a slow or silent
// owner). With `announcesChanges` set, `copy` also announces its change, as XFixes does
// for the system clipboard; otherwise the count has to be polled.
class FakePasteboardAccess final : public PasteboardAccess
{
public:
    qint64 count = 0;
    QStringList currentTypes;
    std::optional<QString> plainText;
    QHash<QString, QByteArray> dataByType;
    QList<QUrl> urls;
    // When set, types() throws it, as for an owner that never answers.
    std::optional<PasteboardReadError> typesError;

    // "changeCount", "types", "string", "data:<type>", "fileURLs".
    mutable QStringList reads;
    std::function<void(const QString &read)> beforeRead;
    mutable std::mutex mutex;
    bool announcesChanges = false;
    std::function<void()> onChange;

    void copy(const QStringList &types, const std::optional<QString> &text = std::nullopt,
              const QHash<QString, QByteArray> &data = {}, const QList<QUrl> &fileURLs = {})
    {
        {
            const std::lock_guard lock(mutex);
            currentTypes = types;
            plainText = text;
            dataByType = data;
            urls = fileURLs;
            typesError.reset();
            ++count;
        }
        if (announcesChanges && onChange)
            onChange();
    }

    void setOnChange(std::function<void()> handler) override { onChange = std::move(handler); }

    void copyText(const QString &text, const QStringList &extraTypes = {})
    {
        copy(QStringList{QStringLiteral("public.utf8-plain-text")} + extraTypes, text);
    }

    // Whether `read` happened since `reads` was last cleared; safe while another thread reads.
    bool wasRead(const QString &read) const
    {
        const std::lock_guard lock(mutex);
        return reads.contains(read);
    }

    // Reads other than of the change count.
    QStringList contentReads() const
    {
        QStringList result;
        for (const QString &read : reads) {
            if (read != u"changeCount")
                result.append(read);
        }
        return result;
    }

    void willRead(const QString &read)
    {
        if (beforeRead)
            beforeRead(read);
    }

    qint64 changeCount() const override
    {
        const std::lock_guard lock(mutex);
        reads.append(QStringLiteral("changeCount"));
        return count;
    }

    QStringList types() override
    {
        willRead(QStringLiteral("types"));
        const std::lock_guard lock(mutex);
        reads.append(QStringLiteral("types"));
        if (typesError)
            throw *typesError;
        return currentTypes;
    }

    std::optional<QString> string() override
    {
        willRead(QStringLiteral("string"));
        const std::lock_guard lock(mutex);
        reads.append(QStringLiteral("string"));
        return plainText;
    }

    std::optional<QByteArray> data(const QString &type) override
    {
        willRead(QStringLiteral("data:") + type);
        const std::lock_guard lock(mutex);
        reads.append(QStringLiteral("data:") + type);
        if (const auto found = dataByType.constFind(type); found != dataByType.constEnd())
            return *found;
        return std::nullopt;
    }

    QList<QUrl> fileURLs() override
    {
        willRead(QStringLiteral("fileURLs"));
        const std::lock_guard lock(mutex);
        reads.append(QStringLiteral("fileURLs"));
        QList<QUrl> files;
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                files.append(url);
        }
        return files;
    }
};
