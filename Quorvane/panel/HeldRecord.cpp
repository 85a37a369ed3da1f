#include "panel/HeldRecord.h"

namespace {

qint64 textBytes(const std::optional<QString> &text)
{
    return text ? qint64(text->size()) * 2 : 0;
}

} // namespace

HeldRecord HeldRecord::of(const ClipRecord &record)
{
    const qint64 bytes = textBytes(record.text) + (record.richBlob ? record.richBlob->size() : 0)
                         + textBytes(record.pinyin) + textBytes(record.initials);
    // A cut text (a listed record's head) is never handed on as the clip's content.
    if (bytes <= contentLimitBytes && !record.textIsPartial())
        return {record, true};
    HeldRecord held{record, false};
    held.record.text.reset();
    held.record.richBlob.reset();
    held.record.pinyin.reset();
    held.record.initials.reset();
    held.record.wholeText.reset();
    return held;
}
