/*
 * Copies the text unit by unit, with short escapes for the quotation mark, the backslash and five
 * control characters, and a numeric escape for the other units below 0x20. The rest, non-ASCII
 * included, passes unchanged.
 */
#include "text/JSONEscape.h"

QString jsonEscape(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case 0x08: out.append(QLatin1String("\\b")); break;
        case 0x09: out.append(QLatin1String("\\t")); break;
        case 0x0A: out.append(QLatin1String("\\n")); break;
        case 0x0C: out.append(QLatin1String("\\f")); break;
        case 0x0D: out.append(QLatin1String("\\r")); break;
        case '"': out.append(QLatin1String("\\\"")); break;
        case '\\': out.append(QLatin1String("\\\\")); break;
        default:
            if (u < 0x20) {
                out.append(QLatin1String("\\u00"));
                out.append(QLatin1Char(hex[u >> 4]));
                out.append(QLatin1Char(hex[u & 0xF]));
            } else {
                out.append(c);
            }
        }
    }
    return out;
}
