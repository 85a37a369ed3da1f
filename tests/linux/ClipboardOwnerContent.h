#pragma once

#include "TestImages.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

// What the clipboard-owner helper offers, shared with the test that reads it back.
namespace ClipboardOwnerContent {

inline QString plainText() { return QStringLiteral("plain words from another application \u00E9\u20AC"); }
inline QString html() { return QStringLiteral("<p>Hello <b>world</b></p>"); }
inline QString htmlText() { return QStringLiteral("Hello world"); }
inline QString secret() { return QStringLiteral("correct horse battery staple"); }
// A text holding a cloud access key id, assembled so that no whole key stands in the source.
inline QString cloudKeyID() { return QStringLiteral("AKIA") + QStringLiteral("Q7RZ3XKW5MBN2TLE"); }
inline QString textWithCloudKey() { return QStringLiteral("deploy with ") + cloudKeyID() + QStringLiteral(" tonight"); }
inline QList<QUrl> files()
{
    return {QUrl::fromLocalFile(QStringLiteral("/tmp/quorvane owner/a b.txt")),
            QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))};
}
// Large enough to need an incremental transfer.
inline QString bigText() { return QString(50 * 1024 * 1024, u'q'); }

inline QImage image()
{
    QImage image(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 8, 128));
    }
    return image;
}

} // namespace ClipboardOwnerContent
