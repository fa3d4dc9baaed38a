// liberrtext: the NG answer of the commands that report through a message
// table.
#include "errtext.h"

#include "tarn/export.h"
#include "tarn/xmlanswer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The calling program's table. The weak reference resolves to the program's
// definition at load time (null when it has none), and because the library
// refers to the name, the link editor exports the program's table into its
// dynamic symbols without any flag.
extern "C" __attribute__((weak, visibility("default"))) const errmsg_entry_t errmsg_data[];

namespace {

// A table handed over with errtext_set_table, with its length.
const errmsg_entry_t *g_table = nullptr;
int g_count = 0;

constexpr int kFirstCode = 100;
// Longer messages are cut; the commands' messages are one short sentence.
constexpr int kMessageMax = 1024;

// These commands indent their answers by one blank a level.
constexpr tarn::xml::Style kStyle{1, 0};

}  // namespace

TARN_EXPORT int errtext_set_table(const errmsg_entry_t *table, int count)
{
    if (count < 0)
        return -1;
    g_table = table;
    g_count = table != nullptr ? count : 0;
    return 0;
}

TARN_EXPORT int pr_errmsg(int n, ...)
{
    if (n < 0)
        return -1;
    const errmsg_entry_t *entry = nullptr;
    if (g_table != nullptr) {
        if (n >= g_count)
            return -1;
        entry = &g_table[n];
    } else if (errmsg_data != nullptr) {
        entry = &errmsg_data[n];
    } else {
        return -1;
    }

    char message[kMessageMax];
    message[0] = '\0';
    if (entry->msg != nullptr) {
        va_list args;
        va_start(args, n);
        std::vsnprintf(message, sizeof message, entry->msg, args);
        va_end(args);
    }

    tarn::xml::Writer w(stdout, kStyle);
    tarn::xml::answer_ng(w, kFirstCode + n, {message});
    std::fflush(stdout);
    return n;
}
