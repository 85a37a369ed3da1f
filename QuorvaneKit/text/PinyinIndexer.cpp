#include "text/PinyinIndexer.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

bool isHanIdeograph(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool containsHan(QStringView text)
{
    for (char32_t c : text.toUcs4()) {
        if (isHanIdeograph(c))
            return true;
    }
    return false;
}

QStringView firstGraphemes(QStringView text, qsizetype count)
{
    // The boundary finder analyses all it is given, so look at a growing window rather
    // than at a clip of many megabytes. A boundary found before the window's end is
    // final: only the cluster cut by the window's end can change.
    for (qsizetype window = count * 4;; window *= 2) {
        const QStringView part = text.first(std::min(window, text.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), part.size());
        qsizetype seen = 0;
        while (finder.toNextBoundary() != -1) {
            if (++seen == count && (finder.position() < part.size() || part.size() == text.size()))
                return text.first(finder.position());
        }
        if (part.size() == text.size())
            return text;
    }
}

// Han to Latin, then tone marks dropped. Latin-ASCII is left out on purpose: it would
// also rewrite letters such as ß and æ and typographic quotes in mixed text.
const icu::Transliterator *transliterator()
{
    // ICU transliterators keep per-call state, so each thread gets its own.
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString(u"Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD,
            parseError, status));
        if (U_FAILURE(status))
            qFatal("The Han-Latin transliterator of ICU is missing: %s", u_errorName(status));
        return t;
    }();
    return instance.get();
}

QString transliterate(QStringView text)
{
    icu::UnicodeString buffer(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    transliterator()->transliterate(buffer);
    return QString(reinterpret_cast<const QChar *>(buffer.getBuffer()), buffer.length());
}

QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.first(end) : word;
}

} // namespace

namespace PinyinIndexer {

Result index(const QString &text)
{
    const QStringView head = firstGraphemes(text, maxCharacters);
    if (!containsHan(head))
        return {};

    const QString latin = transliterate(head).toLower();

    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= latin.size(); ++i) {
        const bool space = i == latin.size() || latin.at(i).isSpace();
        if (space && start >= 0) {
            words.append(latin.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }

    Result result;
    for (const QString &word : std::as_const(words))
        result.initials += firstGrapheme(word);
    result.pinyin = words.join(QString());
    if (words.size() >= 2)
        result.pinyin += QLatin1Char(' ') + words.join(QLatin1Char(' '));
    return result;
}

} // namespace PinyinIndexer
