#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One accepted pasteboard change, as the monitor hands it to the capture service.
struct CapturedClip
{
    QString text;
    QStringList types;                     // the change's full type list, as read
    std::optional<QString> sourceBundleID; // the application in front when it was seen
    QDateTime date;                        // wall-clock time of the poll that read it
    QString kind;                          // "file", "rtf", "html", "text" or "image"
    std::optional<QByteArray> richData;
    std::optional<QByteArray> imagePNG;
    std::optional<int> imageWidth;
    std::optional<int> imageHeight;

    bool operator==(const CapturedClip &) const = default;
};
