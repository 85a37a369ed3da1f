/*
 * Applies two process-wide settings; a refusal of either is logged and the program goes on.
 */
#include "app/PrivateMemory.h"

#include "app/AppLogging.h"
#include <cerrno>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>

void keepMemoryPrivate()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qCCritical(quorvaneAppLog, "cannot keep other processes out of its memory: %s", std::strerror(errno));
    // Soft and hard limit both, so an unprivileged process cannot raise it again.
    const rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        qCCritical(quorvaneAppLog, "cannot turn off core files: %s", std::strerror(errno));
}
