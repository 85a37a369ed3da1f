/*
 * Turns a content kind into its stored name, badge and icon name, and a stored name back into its
 * kind. The lookups share one table indexed by the enum's numeric value, so the table rows, the
 * Case declaration and the list in allCases() must change together when a kind is added or moved.
 */
#include "classification/ContentKind.h"

#include <array>

namespace {

struct KindNames
{
    // Stored names are matched against this field, so changing one leaves names saved earlier
    // unrecognised.
    const char16_t *raw;
    const char16_t *badge;
    const char16_t *symbol;
};

// Indexed by ContentKind::Case.
constexpr std::array<KindNames, 11> kindNames{{
    {u"json", u"JSON", u"curlybraces"},
    {u"jwt", u"JWT", u"key.horizontal"},
    {u"url", u"URL", u"link"},
    {u"base64", u"B64", u"number.square"},
    {u"timestamp", u"TIME", u"clock"},
    {u"color", u"HEX", u"paintpalette"},
    {u"uuid", u"UUID", u"number"},
    {u"email", u"@", u"at"},
    {u"filePath", u"/", u"folder"},
    {u"code", u"</>", u"chevron.left.forwardslash.chevron.right"},
    {u"plainText", u"Aa", u"textformat"},
}};

} // namespace

QString ContentKind::rawValue() const
{
    return QString::fromUtf16(kindNames[m_value].raw);
}

std::optional<ContentKind> ContentKind::fromRawValue(QStringView raw)
{
    for (const ContentKind kind : allCases()) {
        if (raw == QStringView(kindNames[kind.value()].raw))
            return kind;
    }
    return std::nullopt;
}

const QList<ContentKind> &ContentKind::allCases()
{
    static const QList<ContentKind> cases{json, jwt, url, base64, timestamp, color,
                                          uuid, email, filePath, code, plainText};
    return cases;
}

QString ContentKind::badge() const
{
    return QString::fromUtf16(kindNames[m_value].badge);
}

QString ContentKind::symbolName() const
{
    return QString::fromUtf16(kindNames[m_value].symbol);
}
