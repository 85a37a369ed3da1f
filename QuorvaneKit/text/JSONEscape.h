#pragma once

#include <QString>

// The text escaped for use inside a JSON string literal, without quotation marks.
QString jsonEscape(const QString &text);
