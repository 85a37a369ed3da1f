/*
 * Numbers, names, tests and cycles the rail's filters. Conversion and cycling both rest on one
 * rule: the list in allCases holds the filters in the order of their enum values, so a new filter
 * has to take the same place in both.
 */
#include "panel/RailFilter.h"

#include <QCoreApplication>

namespace RailFilters {

const QList<RailFilter> &allCases()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<RailFilter> cases{RailFilter::all,   RailFilter::text, RailFilter::code,   RailFilter::link,
                                         RailFilter::image, RailFilter::file, RailFilter::guarded};
    return cases;
}

std::optional<RailFilter> fromRawValue(int raw)
{
    if (raw < 0 || raw >= allCases().size())
        return std::nullopt;
    return allCases().at(raw);
}

int rawValue(RailFilter filter)
{
    return static_cast<int>(filter);
}

QString title(RailFilter filter)
{
    // Without a default case, a compiler that checks enum switches can point out a filter left
    // without a title.
    switch (filter) {
    case RailFilter::all: return QCoreApplication::translate("RailFilter", "All");
    case RailFilter::text: return QCoreApplication::translate("RailFilter", "Text");
    case RailFilter::code: return QCoreApplication::translate("RailFilter", "Code");
    case RailFilter::link: return QCoreApplication::translate("RailFilter", "Link");
    case RailFilter::image: return QCoreApplication::translate("RailFilter", "Image");
    case RailFilter::file: return QCoreApplication::translate("RailFilter", "File");
    case RailFilter::guarded: return QCoreApplication::translate("RailFilter", "Guarded");
    }
    return {};
}

bool keeps(RailFilter filter, const ClipItem &item)
{
    switch (filter) {
    case RailFilter::all: return true;
    case RailFilter::text: return item.railType == RailType::text;
    case RailFilter::code: return item.railType == RailType::code;
    case RailFilter::link: return item.railType == RailType::link;
    case RailFilter::image: return item.railType == RailType::image;
    case RailFilter::file: return item.railType == RailType::file;
    // Cuts across the types: a masked text clip is kept by both Text and Guarded.
    case RailFilter::guarded: return item.isMasked;
    }
    return false;
}

RailFilter cycled(RailFilter filter, int step)
{
    const int count = int(allCases().size());
    // C++ gives a negative remainder for a negative sum, hence the added count. With 7 filters,
    // one step back from all is -1 % 7 = -1, then 6, guarded; one step on from guarded is 7 % 7 =
    // 0, all.
    const int position = ((rawValue(filter) + step) % count + count) % count;
    return allCases().at(position);
}

} // namespace RailFilters
