#include "transforms/Utf8Text.h"

#include <QStringDecoder>

QByteArray utf8Bytes(const QString &text)
{
    if (QStringView(text).isValidUtf16())
        return text.toUtf8();
    // Qt would write '?' for a lone surrogate; U+FFFD keeps the text's meaning clear.
    QString repaired = text;
    const qsizetype size = repaired.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = repaired.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(repaired.at(i + 1).unicode())) {
            ++i;
        } else if (QChar::isSurrogate(u)) {
            repaired[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return repaired.toUtf8();
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        return std::nullopt;
    // Keep a leading byte-order mark: decoding must not lose bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes));
}
