// The tests that look at a text's overall shape: JSON, file path, Base64, code.
#include "classification/ContentClassifier.h"

#include "classification/ClassifierText.h"
#include "text/Base64Text.h"
#include "text/JSONOutline.h"
#include "text/TextFunctions.h"
#include "text/TransformError.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

namespace {

// The one character that may follow the opener of a JSON value.
bool canFollowJSONOpener(QStringView character)
{
    // A character here is a grapheme cluster and may span several UTF-16 units. A quote with a
    // combining mark on it has two and is refused.
    if (character.size() != 1)
        return false;
    const char16_t c = character[0].unicode();
    // Besides strings and nested containers, this admits the first characters of numbers, true,
    // false and null, and the closers that make an empty container. Opener and closer are not
    // matched against each other.
    return c == u'"' || c == u'{' || c == u'[' || ClassifierText::isAsciiDigit(c) || c == u'-'
        || c == u't' || c == u'f' || c == u'n' || c == u']' || c == u'}';
}

// Too large to parse: judge only by the first character after the opener that
// is not white space.
bool looksLikeJSONOpening(const QString &text)
{
    const QString rest = dropLeadingCharacters(1, text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(rest).sliced(start, end - start);
        // Testing the first unit is enough: a carriage return and line feed form one cluster,
        // whose first unit is already white space.
        if (!ClassifierText::isWhiteSpace(character[0].unicode()))
            return canFollowJSONOpener(character);
        start = end;
    }
    // Nothing but white space follows the opener, so there is no sign of JSON.
    return false;
}

bool startsWithAny(QStringView text, const QList<QString> &prefixes)
{
    // front() below needs a non-empty text. The prefixes must be non-empty for the same reason.
    if (text.isEmpty())
        return false;
    for (const QString &prefix : prefixes) {
        // The first-character test keeps long texts off the general comparison.
        if (prefix.front() == text.front() && text.size() >= prefix.size()
            && text.first(prefix.size()) == QStringView(prefix))
            return true;
    }
    return false;
}

// The result is a view into the caller's text and must not outlive it. Other white space, such as
// a carriage return, is kept.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// The text split at spaces with empty pieces dropped, after at most maxSplits
// splits; the last piece keeps the rest of the text as it stands.
QVarLengthArray<QStringView, 4> splitAtSpaces(QStringView text, qsizetype maxSplits)
{
    QVarLengthArray<QStringView, 4> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u' ')
            continue;
        // With two spaces in a row, i equals start and the empty piece is skipped without using up
        // a split.
        if (i > start) {
            pieces.append(text.sliced(start, i - start));
            // With maxSplits 2, "git commit -m x" yields "git" and "commit", then stops with start
            // at 11, and the remainder "-m x" is appended whole below.
            if (pieces.size() == maxSplits) {
                start = i + 1;
                break;
            }
        }
        start = i + 1;
    }
    if (start < text.size())
        pieces.append(text.sliced(start));
    return pieces;
}

// Lines split at line feeds, a carriage return before a line feed belonging to
// the break; empty lines are dropped.
QList<QStringView> codeLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        // For the last line, next is set one past the text size, which ends the loop. A text
        // ending in a line feed gets one more round with an empty line, which is dropped.
        const qsizetype next = end < 0 ? text.size() + 1 : end + 1;
        if (end < 0)
            end = text.size();
        QStringView line = text.sliced(start, end - start);
        // end is below the size only when a real line feed was found, so a carriage return at the
        // very end of the text stays in its line.
        if (end < text.size() && line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
        start = next;
    }
    return lines;
}

} // namespace

const QList<QString> &ContentClassifier::codeKeywordPrefixes()
{
    // The trailing space makes the keyword a whole word, so "format" does not match "for ".
    // "#include" has none because its argument may follow directly.
    static const QList<QString> prefixes{
        QStringLiteral("func "), QStringLiteral("def "), QStringLiteral("class "),
        QStringLiteral("import "), QStringLiteral("from "), QStringLiteral("function "),
        QStringLiteral("const "), QStringLiteral("let "), QStringLiteral("var "),
        QStringLiteral("struct "), QStringLiteral("enum "), QStringLiteral("public "),
        QStringLiteral("private "), QStringLiteral("return "), QStringLiteral("if "),
        QStringLiteral("for "), QStringLiteral("while "), QStringLiteral("fn "),
        QStringLiteral("pub "), QStringLiteral("impl "), QStringLiteral("package "),
        QStringLiteral("#include"), QStringLiteral("using ")};
    return prefixes;
}

const QSet<QString> &ContentClassifier::shellTools()
{
    // As the first word of a line, these need one further sign of a command: an option, certain
    // punctuation, or a second word from shellSubcommands().
    static const QSet<QString> words{
        QStringLiteral("git"), QStringLiteral("npm"), QStringLiteral("npx"), QStringLiteral("pnpm"),
        QStringLiteral("yarn"), QStringLiteral("brew"), QStringLiteral("docker"),
        QStringLiteral("kubectl"), QStringLiteral("curl"), QStringLiteral("wget"),
        QStringLiteral("ssh"), QStringLiteral("sudo"), QStringLiteral("xcodebuild"),
        QStringLiteral("pip"), QStringLiteral("pip3"), QStringLiteral("cargo"),
        QStringLiteral("swift"), QStringLiteral("xcrun"), QStringLiteral("defaults"),
        QStringLiteral("chmod"), QStringLiteral("chown"), QStringLiteral("mkdir")};
    return words;
}

const QSet<QString> &ContentClassifier::shellBasicCommands()
{
    // Several of these are also ordinary English words, so shellCommandLine() accepts them only
    // when the second word begins like an option, path, variable or quoted string.
    static const QSet<QString> words{
        QStringLiteral("cd"), QStringLiteral("ls"), QStringLiteral("cat"), QStringLiteral("grep"),
        QStringLiteral("cp"), QStringLiteral("mv"), QStringLiteral("rm"), QStringLiteral("make"),
        QStringLiteral("echo"), QStringLiteral("tar")};
    return words;
}

const QSet<QString> &ContentClassifier::shellSubcommands()
{
    // Consulted for the second word after a shellTools() name, once options and punctuation have
    // given no answer.
    static const QSet<QString> words{
        QStringLiteral("commit"), QStringLiteral("push"), QStringLiteral("pull"),
        QStringLiteral("status"), QStringLiteral("clone"), QStringLiteral("checkout"),
        QStringLiteral("add"), QStringLiteral("diff"), QStringLiteral("log"),
        QStringLiteral("merge"), QStringLiteral("rebase"), QStringLiteral("stash"),
        QStringLiteral("branch"), QStringLiteral("install"), QStringLiteral("run"),
        QStringLiteral("build"), QStringLiteral("test"), QStringLiteral("start"),
        QStringLiteral("init"), QStringLiteral("ps"), QStringLiteral("exec"),
        QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("images"),
        QStringLiteral("get"), QStringLiteral("apply"), QStringLiteral("update"),
        QStringLiteral("upgrade"), QStringLiteral("list"), QStringLiteral("uninstall"),
        QStringLiteral("publish"), QStringLiteral("fetch"), QStringLiteral("reset"),
        QStringLiteral("tag"), QStringLiteral("remote"), QStringLiteral("logs"),
        QStringLiteral("describe"), QStringLiteral("delete")};
    return words;
}

// Expects trimmed text, as the first and last characters are judged directly. There are three
// positive outcomes: parsed, JSON-shaped but invalid, and too large to parse, where isValid stays
// absent.
std::optional<JSONInfo> ContentClassifier::jsonInfo(const QString &text, qint64 byteCount)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar opener = text.front();
    if (opener != u'{' && opener != u'[')
        return std::nullopt;
    const bool isObject = opener == u'{';
    const JSONTopLevel unparsed = isObject ? JSONTopLevel::object(0) : JSONTopLevel::array(0);

    // byteCount describes the whole clip, while text may be just its head, so the limit cannot be
    // checked against text itself.
    if (byteCount > maxJSONBytes) {
        if (!looksLikeJSONOpening(text))
            return std::nullopt;
        return JSONInfo{std::nullopt, unparsed};
    }

    try {
        // Only validity and the top level matter here: no tree is built.
        const JSONOutline outline = JSONOutline::validate(text);
        if (outline.kind == JSONKind::object)
            return JSONInfo{true, JSONTopLevel::object(outline.count)};
        if (outline.kind == JSONKind::array)
            return JSONInfo{true, JSONTopLevel::array(outline.count)};
    } catch (const TransformError &) {
        // Not valid JSON; it may still have JSON's shape.
    }

    // The shape test for text that did not parse: it must close with the matching bracket and
    // contain a double quote, and an object also needs a colon. Once the parser has refused {"a":
    // 1,}, it is reported here as invalid JSON.
    const QChar closer = isObject ? QChar(u'}') : QChar(u']');
    if (text.back() != closer || !text.contains(u'"'))
        return std::nullopt;
    if (isObject && !text.contains(u':'))
        return std::nullopt;
    // Semicolons and arrows point to program code. inspect() tries JSON before code, so a braced
    // snippet with quotes and a colon would otherwise be reported as broken JSON.
    if (text.contains(u';') || text.contains(QLatin1StringView("=>")))
        return std::nullopt;
    return JSONInfo{false, unparsed};
}

bool ContentClassifier::isFilePath(const QString &text)
{
    // A text never has more UTF-16 units than UTF-8 bytes, so more than 1024 units already means
    // too many bytes and the count can be skipped.
    if (text.size() > 1024)
        return false;
    const qint64 bytes = ClassifierText::utf8Length(text);
    if (bytes > 1024 || text.contains(QLatin1StringView("://")))
        return false;
    if (bytes >= 4 && ClassifierText::isAsciiLetter(text[0].unicode()) && text[1] == u':'
        && text[2] == u'\\')
        return true;

    static const QLatin1StringView prefixes[] = {QLatin1StringView("/"), QLatin1StringView("~/"),
                                                 QLatin1StringView("./"), QLatin1StringView("../")};
    qsizetype prefixLength = -1;
    for (const QLatin1StringView prefix : prefixes) {
        if (text.startsWith(prefix)) {
            prefixLength = prefix.size();
            break;
        }
    }
    if (prefixLength < 0)
        return false;
    const QString rest = dropLeadingBytes(prefixLength, text);
    // A bare prefix such as "/" or "~/" is not a path, nor is a slash followed by a space.
    if (rest.isEmpty() || rest.startsWith(u' '))
        return false;
    // Text with spaces needs a second slash to count as a path: "/usr/my file" passes, "/help me"
    // does not.
    if (text.contains(u' ') && text.count(u'/') < 2)
        return false;
    return !text.contains(u'\t');
}

bool ContentClassifier::isBase64(const QString &text)
{
    // Base64 is ASCII: a text with any other character cannot decode, and for
    // the rest bytes equal UTF-16 units.
    const qsizetype bytes = text.size();
    if (bytes < 12 || bytes > maxAnalyzedBytes || !ClassifierText::isAscii(text))
        return false;

    // One pass over the ASCII text collecting every character class the rules ask about.
    enum : unsigned {
        // Bits that the loop below collects in seen. marker stands for a digit or one of + - / _
        // =, the characters that ordinary words lack. A digit sets no other bit, so nonHex and
        // nonDigit stay clear for pure numbers.
        nonHex = 1, nonDigit = 2, plus = 4, minus = 8, slash = 16, underscore = 32,
        marker = 64, upper = 128, lower = 256
    };
    unsigned seen = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            seen |= marker;
        else if (u >= u'A' && u <= u'Z')
            seen |= upper | nonDigit | (u > u'F' ? nonHex : 0u);
        else if (u >= u'a' && u <= u'z')
            seen |= lower | nonDigit | (u > u'f' ? nonHex : 0u);
        else if (u == u'+')
            seen |= plus | marker | nonDigit | nonHex;
        else if (u == u'-')
            seen |= minus | marker | nonDigit | nonHex;
        else if (u == u'/')
            seen |= slash | marker | nonDigit | nonHex;
        else if (u == u'_')
            seen |= underscore | marker | nonDigit | nonHex;
        else if (u == u'=')
            seen |= marker | nonDigit | nonHex;
        else
            seen |= nonDigit | nonHex;
    }
    const bool hasNonHex = seen & nonHex;
    const bool hasNonDigit = seen & nonDigit;
    const bool hasPlus = seen & plus, hasMinus = seen & minus;
    const bool hasSlash = seen & slash, hasUnderscore = seen & underscore;
    const bool hasMarker = seen & marker;
    const bool hasUpper = seen & upper, hasLower = seen & lower;
    // Hex strings and plain numbers use only Base64 characters and could decode, so "deadbeef1234"
    // is turned away here.
    if (!hasNonHex || !hasNonDigit)
        return false;
    // Standard Base64 uses + and / where the URL-safe alphabet uses - and _, so both members of a
    // pair in one text mean it belongs to neither.
    if ((hasPlus && hasMinus) || (hasSlash && hasUnderscore))
        return false;

    const std::optional<QByteArray> decoded = decodeBase64Lenient(text);
    if (!decoded || decoded->size() < 4)
        return false;
    // Readable content is proof enough for short input: "SGVsbG8gd29ybGQ=" has only 16 characters
    // but decodes to "Hello world".
    if (ClassifierText::isReadableUtf8(*decoded))
        return true;
    // Binary payloads need stronger evidence that this is not a word.
    return bytes >= 20 && hasMarker && hasUpper && hasLower;
}

bool ContentClassifier::isShellCommandLine(const QString &line)
{
    return shellCommandLine(line);
}

// Takes a view so that isCode() can test line after line without copying; isShellCommandLine() is
// the entry for whole strings.
bool ContentClassifier::shellCommandLine(QStringView line)
{
    QStringView command = trimmedSpacesAndTabs(line);
    // Owns the text that command may point to after the prompt is removed, so it must live as long
    // as command and the words split from it.
    QString afterPrompt;
    if (command.startsWith(u"$ ")) {
        // An ASCII character never joins the space before it into one character.
        if (command.size() > 2 && command[2].unicode() >= 0x80) {
            // A combining mark after the space joins it into one character, so the prompt is
            // removed by characters here and not by units.
            afterPrompt = dropLeadingCharacters(2, command.toString());
            command = afterPrompt;
        } else {
            command = command.sliced(2);
        }
    }

    // Two splits are enough because only the first two words are looked up. A single word such as
    // "ls" is never taken for a command line.
    const auto words = splitAtSpaces(command, 2);
    if (words.size() < 2)
        return false;
    // Raw views over the line: the sets are searched without copying the words.
    const QString first = QString::fromRawData(words[0].data(), words[0].size());
    const QString second = QString::fromRawData(words[1].data(), words[1].size());

    if (shellTools().contains(first)) {
        // From here the whole command is searched, not just the second word, so an option may
        // stand anywhere.
        if (command.contains(u" -"))
            return true;
        for (const QChar c : command) {
            switch (c.unicode()) {
            case u'/': case u'.': case u'|': case u'=': case u'$': case u'<': case u'>': case u':':
                return true;
            default:
                break;
            }
        }
        // Without an option or punctuation the second word decides: "git commit" is accepted,
        // "swift is fast" is not.
        return shellSubcommands().contains(second);
    }
    if (shellBasicCommands().contains(first)) {
        if (second.isEmpty())
            return false;
        // "cd /tmp" and "cat ./notes" pass, while "cat food" is left as prose.
        switch (second[0].unicode()) {
        case u'-': case u'/': case u'.': case u'~': case u'$': case u'"': case u'\'':
            return true;
        default:
            return false;
        }
    }
    return false;
}

bool ContentClassifier::isCode(const QString &text)
{
    const QList<QStringView> lines = codeLines(text);
    if (lines.isEmpty())
        return false;
    const QList<QString> &keywords = codeKeywordPrefixes();

    if (lines.size() == 1) {
        const QStringView line = lines.front();
        if (shellCommandLine(line))
            return true;
        // A keyword alone is too weak for one line: "let me know" has no code punctuation and
        // fails, while "let x = 5;" passes through its semicolon.
        return startsWithAny(line, keywords)
            && (line.contains(u'{') || line.contains(u';') || line.contains(u"=>")
                || line.contains(u"()"));
    }

    // Several lines count as a shell script when each is a command or starts with #. anyShell
    // demands at least one real command, so a text made only of # lines, such as headings, does
    // not qualify here.
    bool anyShell = false;
    bool allShellOrComment = true;
    for (const QStringView line : lines) {
        if (line.startsWith(u'#'))
            continue;
        if (shellCommandLine(line)) {
            anyShell = true;
        } else {
            allShellOrComment = false;
            // One line that is neither settles the question, and the general code test below takes
            // over.
            break;
        }
    }
    if (allShellOrComment && anyShell)
        return true;

    // Structural means a brace anywhere or a line ending in a semicolon. It starts from the whole
    // text, and the loop can only turn it on.
    bool structural = text.contains(u'{') || text.contains(u'}');
    int endings = 0;
    int keywordLines = 0;
    int indentedLines = 0;
    bool hasCallOrAssignment = false;
    for (const QStringView line : lines) {
        const QStringView trimmed = trimmedSpacesAndTabs(line);
        if (trimmed.endsWith(u';'))
            structural = true;
        if (trimmed.endsWith(u';') || trimmed.endsWith(u'{') || trimmed.endsWith(u'}'))
            ++endings;
        if (startsWithAny(trimmed, keywords))
            ++keywordLines;
        // Uses the untrimmed line, since trimming has removed the indentation being looked for.
        if (line.startsWith(u"  ") || line.startsWith(u'\t'))
            ++indentedLines;
        if (trimmed.contains(u'(') || trimmed.endsWith(u':') || trimmed.contains(u'='))
            hasCallOrAssignment = true;
    }
    // Two lines ending in a semicolon or brace are enough without any keyword, as in "a = 1;"
    // followed by "b = 2;".
    if (structural && endings >= 2)
        return true;
    if (keywordLines == 0)
        return false;
    // Languages without braces get through on indentation: "def f(x):" above an indented "return
    // x" has keyword lines, one indented line and a parenthesis, so it is code.
    if (indentedLines == 0 && !structural)
        return false;
    // The last guard against prose: indented lines that merely begin with "if " or "for " fail
    // without a parenthesis, an equals sign or a line ending in a colon.
    return hasCallOrAssignment;
}
