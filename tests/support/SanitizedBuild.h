#pragma once

#include <QtGlobal>

// Sanitizer builds (the build defines QUORVANE_SANITIZED for every suite) run our code
// several times slower. The few inputs sized in megabytes to show that a path stays
// linear get smaller there, where they still take the same paths for memory and
// undefined-behaviour checks; the normal build always runs them at full size.
constexpr bool sanitizedBuild()
{
#ifdef QUORVANE_SANITIZED
    return true;
#else
    return false;
#endif
}

// `full` in the normal build, `sanitized` in a sanitizer build.
constexpr qsizetype unlessSanitized(qsizetype full, qsizetype sanitized)
{
    return sanitizedBuild() ? sanitized : full;
}
