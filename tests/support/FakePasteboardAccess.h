#pragma once

#include "capture/PasteboardAccess.h"
#include "capture/PasteboardReadError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// An in-memory pasteboard. `copy` replaces the content and counts a change, as another
// application's copy would; the fields may also be changed directly (no new change).
// Every read is recorded in `reads`, in order, so tests can see what a step touched.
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

    void copy(const QStringList &types, const std::optional<QString> &text = std::nullopt,
              const QHash<QString, QByteArray> &data = {}, const QList<QUrl> &fileURLs = {})
    {
        currentTypes = types;
        plainText = text;
        dataByType = data;
        urls = fileURLs;
        typesError.reset();
        ++count;
    }

    void copyText(const QString &text, const QStringList &extraTypes = {})
    {
        copy(QStringList{QStringLiteral("public.utf8-plain-text")} + extraTypes, text);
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

    qint64 changeCount() const override
    {
        reads.append(QStringLiteral("changeCount"));
        return count;
    }

    QStringList types() override
    {
        reads.append(QStringLiteral("types"));
        if (typesError)
            throw *typesError;
        return currentTypes;
    }

    std::optional<QString> string() override
    {
        reads.append(QStringLiteral("string"));
        return plainText;
    }

    std::optional<QByteArray> data(const QString &type) override
    {
        reads.append(QStringLiteral("data:") + type);
        if (const auto found = dataByType.constFind(type); found != dataByType.constEnd())
            return *found;
        return std::nullopt;
    }

    QList<QUrl> fileURLs() override
    {
        reads.append(QStringLiteral("fileURLs"));
        QList<QUrl> files;
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                files.append(url);
        }
        return files;
    }
};
