/*
 * Builds a snippet record from one result row, finding columns by name, so their order in the
 * SELECT does not matter.
 */
#include "records/SnippetRecord.h"

#include "storage/database/Row.h"

SnippetRecord SnippetRecord::fromRow(const Row &row)
{
    return SnippetRecord{row.int64(QStringLiteral("id")), row.text(QStringLiteral("title")),
                         row.text(QStringLiteral("body")), row.optionalText(QStringLiteral("group_name")),
                         row.real(QStringLiteral("created_at"))};
}
