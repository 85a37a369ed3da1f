#pragma once

#include <QString>

// How a clip is shown.
enum class ClipDisplayKind { text, url, code, image, file };

// "Text", "Link", "Code", "Image" or "File", translated.
QString title(ClipDisplayKind kind);
