// Captures what a writer prints to a FILE into a string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarn::test {

// Runs `write` against a memory stream and returns what it wrote.
template <typename F> std::string capture(F write)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    write(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

}  // namespace tarn::test
