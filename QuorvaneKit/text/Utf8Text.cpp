#include "text/Utf8Text.h"

#include <QStringDecoder>

QByteArray utf8Bytes(const QString &text)
{
    // Qt would write '?' for a lone surrogate; U+FFFD keeps the text's meaning clear.
    return withoutLoneSurrogates(text).toUtf8();
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        return std::nullopt;
    // Keep a leading byte-order mark: decoding must not lose bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes));
}

QString withoutLoneSurrogates(QString text)
{
    // The common case copies nothing.
    if (QStringView(text).isValidUtf16())
        return text;
    const qsizetype size = text.size();
    QChar *data = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c.isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            data[i] = QChar::ReplacementCharacter;
    }
    return text;
}

qint64 utf8Length(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qint64 bytes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // a BMP character, or a lone surrogate as U+FFFD
        }
    }
    return bytes;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
