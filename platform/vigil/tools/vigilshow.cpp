// vigilshow: prints the live registrations, in their order, one a line:
// "kind name value", with kind and name as the registry holds them (blanks,
// control characters and backslashes as \xHH). An absent registry prints
// nothing; one that cannot be read exits 1.
#include "registry.h"

#include <cstdio>

int main()
{
    tarn::vigil::Registrations live;
    const bool whole = live.read();
    live.each([](std::string_view key, int value) {
        std::printf("%.*s %d\n", static_cast<int>(key.size()), key.data(), value);
    });
    return whole ? 0 : 1;
}
