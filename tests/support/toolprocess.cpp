#include "support/toolprocess.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

// Between fork and exec: no allocation, only calls that are safe there.
void ToolProcess::setupChildProcess()
{
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64];
        char target[256];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = ::readlink(link, target, sizeof target - 1);
        if (length >= 4 && std::strncmp(target + length - 4, "ptmx", 4) == 0)
            ::close(fd);
    }
}
