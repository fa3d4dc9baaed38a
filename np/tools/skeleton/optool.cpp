// The option tools' common run: option, object, arguments, then one NP
// exchange.

#include "optool.h"

#include <cstdio>
#include <cstring>

#include "tarn/numread.h"

namespace nptool {
namespace {

// Runs one row of a tool's option table as a single exchange with the NP. run looks up the letter
// with find, which accepts exactly a dash and one character, then parses the object number, checks
// the word count and calls the reader. Only when all of these pass does exchange open a handle,
// build, send and judge the reply. Its nonzero codes all become the usage text and exit status 1.
const Option *find(const Tool &tool, const char *word)
{
    if (!word || word[0] != '-' || !word[1] || word[2])
        return nullptr;
    for (size_t i = 0; i < tool.count; ++i)
        if (tool.options[i].letter == word[1])
            return &tool.options[i];
    return nullptr;
}

// The one exchange; 0 or a failure code (its line already printed).
int exchange(const Tool &tool, const Option &o, const Params &p)
{
    npc_handle_t *h = npc_init();
    if (!h) {
        fprintf(stderr, "%s: init fail\n", o.name);
        return kNoResource;
    }
    h->channel = 1;
    h->seq = 0;
    npc_cmd_t *cmd = o.build(p);
    int rc = 0;
    if (!cmd) {
        fprintf(stderr, "%s: init fail\n", o.name);
        rc = kNoResource;
    } else if (npc_call(h, 0, cmd, nullptr, 0) != 0) {
        fprintf(stderr, "%s: send fail\n", o.name);
        rc = kIoError;
    } else if (npc_status(cmd) != 0) {
        const int code = npc_rd_err(cmd);
        fprintf(stderr, tool.fail_format, code);
        // A bad status whose code reads 0 becomes kIoError, because run would take 0 for success.
        rc = code ? code : kIoError;
    } else if (o.print) {
        o.print(p, cmd);
    }
    npc_cmdNFreeB(cmd);
    npc_release(h);
    return rc;
}

}  // namespace

bool number(const char *word, int32_t lo, int32_t hi, int32_t &out)
{
    if (!word)
        return false;
    const auto v = tarn::read_dec(word);
    if (!v || *v < lo || *v > hi)
        return false;
    // Written only on success, so a reader may store a default in `out` beforehand.
    out = *v;
    return true;
}

bool no_args(const Words &, Params &) { return true; }

int run(const Tool &tool, int argc, char **argv)
{
    const Option *o = argc >= 2 ? find(tool, argv[1]) : nullptr;
    Params p{};
    int rc = kMalformed;
    if (o && argc >= 3 && number(argv[2], INT32_MIN, INT32_MAX, p.object)) {
        const Words w{argc - 3, argv + 3};
        // The count is checked before read is called, so a reader may index the first min_args
        // words unchecked.
        if (w.count >= o->min_args && w.count <= o->max_args && o->read(w, p))
            rc = exchange(tool, *o, p);
    }
    if (rc == 0) {
        fflush(stdout);
        return 0;
    }
    fflush(stdout);
    fputs(tool.usage, stderr);
    return 1;
}

}  // namespace nptool
