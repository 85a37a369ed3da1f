/*
 * Splits an absolute URI into scheme and host, and checks the remaining parts for permitted
 * characters without keeping them. parse cuts the text at its delimiters and hands the authority
 * to parseAuthority, which deals with user information, host and port and leaves bracketed
 * addresses to the IP checks. The helpers share no state, and a failed syntax check anywhere makes
 * parse return nothing. The pieces are views into the caller's text; only the scheme and host are
 * copied out.
 */
#include "classification/URIComponents.h"

#include "classification/ClassifierText.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace {

bool isUnreserved(char16_t c)
{
    return ClassifierText::isAsciiLetter(c) || ClassifierText::isAsciiDigit(c) || c == u'-'
        || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(char16_t c)
{
    switch (c) {
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
        return true;
    default:
        return false;
    }
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or a whole
// percent escape.
bool isEncodedRun(QStringView text, QStringView extra)
{
    // An empty run passes, which parse relies on for a missing query or path.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            // Both hex digits must lie inside the text: "%41" passes, while "%4" at the end is
            // refused before anything past the end is read.
            if (i + 2 >= n || !ClassifierText::isAsciiHexDigit(text[i + 1].unicode())
                || !ClassifierText::isAsciiHexDigit(text[i + 2].unicode()))
                return false;
            // Moves to the second hex digit; the loop's own increment then steps past it.
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.contains(QChar(c)))
            continue;
        return false;
    }
    return true;
}

bool isDecOctet(QStringView text)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (const QChar c : text) {
        if (!ClassifierText::isAsciiDigit(c.unicode()))
            return false;
    }
    // "0" is fine but "01" is not, which leaves one spelling for each value.
    if (text.size() > 1 && text[0] == u'0')
        return false;
    // At most three digits get here, so toInt cannot overflow.
    return text.toInt() <= 255;
}

bool isIPv4(QStringView text)
{
    const auto parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        if (!isDecOctet(part))
            return false;
    }
    return true;
}

bool isH16(QStringView text)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (const QChar c : text) {
        if (!ClassifierText::isAsciiHexDigit(c.unicode()))
            return false;
    }
    return true;
}

// Counts the 16-bit pieces of one side of "::"; -1 when malformed.
int ipv6Pieces(QStringView side, bool mayEndInIPv4)
{
    if (side.isEmpty())
        return 0;
    // Empty parts are kept, so a stray colon, as in ":1", leaves an empty piece that isH16
    // refuses.
    const auto parts = side.split(u':');
    int pieces = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        // A dotted IPv4 tail may only come last, and its 32 bits count as two pieces.
        if (i == parts.size() - 1 && mayEndInIPv4 && part.contains(u'.')) {
            if (!isIPv4(part))
                return -1;
            pieces += 2;
        } else if (isH16(part)) {
            pieces += 1;
        } else {
            return -1;
        }
    }
    return pieces;
}

bool isIPv6(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0)
        return ipv6Pieces(text, true) == 8;
    const QStringView before = text.first(gap);
    const QStringView after = text.sliced(gap + 2);
    if (after.contains(u"::"))
        return false;
    // An IPv4 part before the gap would not be at the end of the address, so only the tail may
    // hold one.
    const int head = ipv6Pieces(before, false);
    const int tail = ipv6Pieces(after, true);
    // At most seven, because "::" stands for at least one zero piece. "::1" gives 0 + 1, and "::"
    // alone gives 0.
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

bool isIPvFuture(QStringView text)
{
    if (text.size() < 4 || (text[0] != u'v' && text[0] != u'V'))
        return false;
    const qsizetype dot = text.indexOf(u'.');
    // The dot needs at least one hex digit between it and the "v", and at least one character
    // after it; "v1.a" is the shortest form.
    if (dot < 2 || dot == text.size() - 1)
        return false;
    for (const QChar c : text.sliced(1, dot - 1)) {
        if (!ClassifierText::isAsciiHexDigit(c.unicode()))
            return false;
    }
    for (const QChar c : text.sliced(dot + 1)) {
        if (!isUnreserved(c.unicode()) && !isSubDelim(c.unicode()) && c != u':')
            return false;
    }
    return true;
}

// Expects text that isEncodedRun has passed: it is then pure ASCII, so toLatin1 loses nothing, and
// every escape is whole.
std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toLatin1());
    // Stateless makes a sequence cut off at the end, such as "%C3" alone, an error instead of
    // something held back for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// authority = [ userinfo "@" ] host [ ":" port ]; gives the host or none.
std::optional<QString> parseAuthority(QStringView authority)
{
    QStringView rest = authority;
    // Splitting at the first "@" leaves any second one in the rest, where the host or port check
    // refuses it.
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        if (!isEncodedRun(rest.first(at), u":"))
            return std::nullopt;
        rest = rest.sliced(at + 1);
    }
    QStringView host;
    QStringView afterHost;
    QString decodedHost;
    // Brackets have to be handled before looking for a port, since an IPv6 address holds colons
    // itself.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = rest.sliced(1, close - 1);
        if (!isIPv6(host) && !isIPvFuture(host))
            return std::nullopt;
        decodedHost = host.toString();
        afterHost = rest.sliced(close + 1);
    } else {
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.first(colon);
        afterHost = colon < 0 ? QStringView() : rest.sliced(colon);
        if (!isEncodedRun(host, u""))
            return std::nullopt;
        // A host whose escapes are not UTF-8 is kept as a URI without a host.
        decodedHost = percentDecoded(host).value_or(QString());
    }
    // The colon may stand without digits, so "example.com:" is accepted, and the port number has
    // no upper limit.
    if (!afterHost.isEmpty()) {
        if (afterHost[0] != u':')
            return std::nullopt;
        for (const QChar c : afterHost.sliced(1)) {
            if (!ClassifierText::isAsciiDigit(c.unicode()))
                return std::nullopt;
        }
    }
    return decodedHost;
}

} // namespace

std::optional<URIComponents> URIComponents::parse(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers both a missing and a leading colon, and ensures that text[0] exists.
    if (colon <= 0 || !ClassifierText::isAsciiLetter(text[0].unicode()))
        return std::nullopt;
    URIComponents result;
    const QStringView scheme = text.first(colon);
    for (const QChar c : scheme) {
        const char16_t u = c.unicode();
        if (!ClassifierText::isAsciiLetter(u) && !ClassifierText::isAsciiDigit(u) && u != u'+'
            && u != u'-' && u != u'.')
            return std::nullopt;
    }
    result.scheme = scheme.toString();

    QStringView rest = text.sliced(colon + 1);
    QStringView fragment;
    bool hasFragment = false;
    // The fragment goes first, since it may hold "?" and "/" itself: in "a:b#c?d" the "?" belongs
    // to the fragment, not to a query. A second "#" stays in the fragment and fails the check
    // below.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        fragment = rest.sliced(hash + 1);
        rest = rest.first(hash);
        hasFragment = true;
    }
    QStringView query;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        query = rest.sliced(question + 1);
        rest = rest.first(question);
    }
    if ((hasFragment && !isEncodedRun(fragment, u":@/?")) || !isEncodedRun(query, u":@/?"))
        return std::nullopt;

    QStringView path = rest;
    // Only "//" brings an authority. "mailto:a@b" keeps host unset and is checked as a path.
    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView authority = slash < 0 ? rest : rest.first(slash);
        path = slash < 0 ? QStringView() : rest.sliced(slash);
        result.host = parseAuthority(authority);
        if (!result.host)
            return std::nullopt;
    }
    if (!isEncodedRun(path, u":@/"))
        return std::nullopt;
    return result;
}
