/*
 * Restarts a program inside a private /dev unless the environment flag is exactly "1": execv
 * replaces the process with the wrapper beside its binary, passing on the whole argv.
 */
#include "privatedev.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

bool inPrivateDev()
{
    const char *flag = std::getenv("VOLTIQON_PRIVATE_DEV");
    return flag && std::strcmp(flag, "1") == 0;
}

void enterPrivateDev(int argc, char *argv[])
{
    if (inPrivateDev())
        return;
    char self[PATH_MAX] = {};
    // readlink adds no terminator; the zeroed buffer and the spare byte supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::perror("cannot find this program");
        _exit(1);
    }
    std::string wrapper(self);
    wrapper = wrapper.substr(0, wrapper.rfind('/') + 1) + "with-private-dev";
    std::vector<char *> arguments;
    arguments.push_back(const_cast<char *>(wrapper.c_str()));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(wrapper.c_str(), arguments.data());
    std::perror(wrapper.c_str());
    _exit(1);
}
