#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

class ClipItem;

// What the hover card shows for one clip: exactly one main block and a two-line footer.
// A protected clip carries only its masked title and countdown, never its text.
struct HoverCardContent
{
    enum class Form { masked, image, imageUnavailable, text };

    Form form = Form::text;
    QString text;            // masked title, clip text, or the unavailable note
    QString countdown;       // "Destroys in 0:27" for an expiring protected clip
    QImage image;            // downscaled, for the image form
    bool isMonospaced = false;
    std::optional<QString> sourceBundle; // shows the source's icon when present
    QString footer;          // source name · age
    QString metadata;        // size facts

    bool operator==(const HoverCardContent &) const = default;

    static constexpr qsizetype textLimit = 2000;

    // `image` with the full-size pixel size and byte count, for an image clip that loaded.
    struct LoadedImage
    {
        QImage image;
        int pixelWidth = 0;
        int pixelHeight = 0;
        qint64 bytes = 0;
        bool operator==(const LoadedImage &) const = default;
    };

    static HoverCardContent make(const ClipItem &item, const std::optional<LoadedImage> &image,
                                 const QDateTime &now);
    // The text form's text: the item's preview, cut at `textLimit` with an ellipsis and
    // trimmed. Safe on any thread.
    static QString previewText(const ClipItem &item);
    static QString metadataLine(const ClipItem &item, const std::optional<LoadedImage> &image);
};
