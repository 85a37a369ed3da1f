#pragma once

// What a JSON token is coloured as; `boolean` also covers null.
enum class JSONTokenKind { key, string, number, boolean };
