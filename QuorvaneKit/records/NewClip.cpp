/*
 * Builds a clip's content key by hashing its identifying fields in a fixed order, unless the clip
 * brings its own.
 */
#include "records/NewClip.h"

#include "records/ContentHash.h"

QString NewClip::contentHash() const
{
    if (contentHashOverride)
        return *contentHashOverride;

    static constexpr char zero[1] = {0};
    const QByteArray kindBytes = kind.toUtf8();
    // An absent text and an empty one give the same bytes and so the same key.
    const QByteArray textBytes = text ? text->toUtf8() : QByteArray();
    const QByteArray pathBytes = imagePath ? imagePath->toUtf8() : QByteArray();
    const QByteArrayView separator(zero, 1);
    const QByteArray digest = sha256Digest({kindBytes, separator, textBytes, separator,
                                            richBlob ? QByteArrayView(*richBlob) : QByteArrayView(),
                                            separator, pathBytes});
    return digestHexStrings(digest).join(QString());
}
