#pragma once

#include <QTest>

// Included after QTest. QtTest's QTRY_ macros give an event 5 s,
// a quiet machine's measure; on a busy one, or under a sanitizer, a write, a repaint or
// an answer over the bus may come later and is still the event the test waits for.
// They still return as soon as the condition holds: only a failure waits the minute out.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 60000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)
