#include "app/PrivateMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>

void keepMemoryPrivate()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::fprintf(stderr, "Quorvane: cannot keep other processes out of its memory: %s\n", std::strerror(errno));
    const rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        std::fprintf(stderr, "Quorvane: cannot turn off core files: %s\n", std::strerror(errno));
}
