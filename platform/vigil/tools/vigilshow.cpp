// vigilshow: prints the registrations, one a line: "kind name value", with
// kind and name as the registry holds them (blanks, control characters and
// backslashes as \xHH). An absent registry prints nothing.
#include "registry.h"

#include <cstdio>

int main()
{
    std::FILE *in = std::fopen(tarn::vigil::kFile, "re");
    if (in == nullptr)
        return 0;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        std::fwrite(buf, 1, n, stdout);
    std::fclose(in);
    return 0;
}
