#pragma once

#include "SanitizedBuild.h"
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
// The "pair" mode's two copies, and the "burst" mode's.
inline QString pairFirst() { return QStringLiteral("first of two copies"); }
inline QString pairSecond() { return QStringLiteral("second of two copies"); }
constexpr int burstCount = 500;
inline QString burstText(int n) { return QStringLiteral("burst copy %1").arg(n); }
inline QString secret() { return QStringLiteral("correct horse battery staple"); }
// A text holding a cloud access key id, assembled so that no whole key stands in the source.
inline QString cloudKeyID() { return QStringLiteral("AKIA") + QStringLiteral("Q7RZ3XKW5MBN2TLE"); }
inline QString textWithCloudKey() { return QStringLiteral("deploy with ") + cloudKeyID() + QStringLiteral(" tonight"); }
inline QList<QUrl> files()
{
    return {QUrl::fromLocalFile(QStringLiteral("/tmp/quorvane owner/a b.txt")),
            QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))};
}
// Text offered only under the older X11 targets, as the raw owner sends it.
inline QString latin2Text() { return QStringLiteral("Za\u017C\u00F3\u0142\u0107"); }
inline QByteArray latin2CompoundText() { return QByteArray("Za\x1b-B\xbf\xf3\xb3\xe6"); }
inline QString mixedText() { return QStringLiteral("caf\u00E9 \u20AC"); }
inline QByteArray mixedCompoundText() { return QByteArray("caf\xe9 \x1b%G\xe2\x82\xac\x1b%@"); }
inline QString latin9Text() { return QStringLiteral("\u20AC 5 \u0160"); }
inline QByteArray latin9Bytes() { return QByteArray("\xa4 5 \xa6"); }

// Large enough to need an incremental transfer (more than Xvfb's 16 MB request limit):
// 50 MB, 20 MB in a sanitizer build, where the owner and the reader are several times
// slower and 50 MB would outlast the reads' time limits.
inline QString bigText() { return QString(unlessSanitized(50, 20) * 1024 * 1024, u'q'); }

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
