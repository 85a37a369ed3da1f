#pragma once

// The kind of a JSON value.
enum class JSONKind { object, array, string, number, boolean, null };
