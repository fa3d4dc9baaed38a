// privdev: lays the sandbox's private /dev (support/private_dev.h) for the
// main job and other scripts; tests call private_dev() themselves.
//
//   privdev
//
// Exit status 0 when /dev is private (laid now or before), 1 otherwise.
#include <cstdio>

#include "support/private_dev.h"

int main()
{
    std::string error;
    if (!tarn::test::private_dev(error)) {
        std::fprintf(stderr, "privdev: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
