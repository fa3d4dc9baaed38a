// npsim: look at and steer the simulated NP.
//
//   npsim state                              the NP's ports, phports, FDB, VLANs, protocol groups
//   npsim trace [--clear]                    the commands sent (then clear)
//   npsim fault <command> <count> [call|status]
//   npsim initfault <count>                  (-1: always, 0: no more)
//   npsim clock [advance <ms>]
//   npsim hit <fid> <mac> <time>             set an FDB entry's last hit
//   npsim frame <port> <src> <dst> <type> [<tag>]   offer a frame on a port
//   npsim counter <family> <key>... [<word>...]     set a key's first words, or print them
//   npsim octets [set|add <target> <in> <out>]   the words the statistics pack reads
//   npsim reset
//
// Exit status 0 on success, 1 when the NP refused the request, 2 for a usage
// error.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nplearn.h"
#include "npsim.h"

namespace {

const char *g_prog = "npsim";

int fail(const char *fmt, const char *arg = "")
{
    fprintf(stderr, "%s: ", g_prog);
    fprintf(stderr, fmt, arg);
    fputc('\n', stderr);
    return 1;
}

// A whole word as a number (decimal, or hex with 0x), within [lo, hi].
bool number(const char *s, long long lo, long long hi, long long &out)
{
    if (!s || !*s)
        return false;
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(s, &end, 0);
    if (errno || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool mac_address(const char *s, uint8_t mac[6])
{
    unsigned b[6];
    char tail;
    if (sscanf(s, "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(b[i]);
    return true;
}

int cmd_state(int, char **)
{
    return npsim_dump(stdout) == 0 ? 0 : fail("cannot reach the NP");
}

int cmd_trace(int argc, char **argv)
{
    bool clear = argc == 1;
    if (clear && strcmp(argv[0], "--clear") != 0)
        return 2;
    uint32_t total = npsim_trace_count();
    uint32_t first = total > NPSIM_TRACE_SLOTS ? total - NPSIM_TRACE_SLOTS : 0;
    if (first)
        printf("(%u earlier entries dropped)\n", first);
    for (uint32_t i = first; i < total; ++i) {
        char text[NPSIM_TRACE_TEXT];
        if (npsim_trace_get(i, text, sizeof text) != 0)
            continue;
        printf("%s%s\n", npsim_trace_part(i) > 0 ? "  " : "", text);
    }
    if (clear)
        npsim_trace_clear();
    return 0;
}

int cmd_fault(int argc, char **argv)
{
    long long count;
    if (!number(argv[1], -1, 0x7FFFFFFF, count))
        return 2;
    int mode = NPSIM_FAULT_CALL;
    if (argc == 3) {
        if (strcmp(argv[2], "status") == 0)
            mode = NPSIM_FAULT_STATUS;
        else if (strcmp(argv[2], "call") != 0)
            return 2;
    }
    if (npsim_fault(argv[0], static_cast<int>(count), mode) != 0)
        return fail("cannot arm a fault for \"%s\" (unknown command or fault table full)", argv[0]);
    return 0;
}

int cmd_initfault(int, char **argv)
{
    long long count;
    if (!number(argv[0], -1, 0x7FFFFFFF, count))
        return 2;
    return npsim_init_fault(static_cast<int>(count)) == 0 ? 0 : fail("cannot reach the NP");
}

int cmd_clock(int argc, char **argv)
{
    if (argc == 0) {
        printf("%u\n", npsim_clock());
        return 0;
    }
    long long ms;
    if (argc != 2 || strcmp(argv[0], "advance") != 0 || !number(argv[1], 0, 0xFFFFFFFFLL, ms))
        return 2;
    printf("%u\n", npsim_clock_advance(static_cast<uint32_t>(ms)));
    return 0;
}

int cmd_hit(int, char **argv)
{
    long long fid, time;
    uint8_t mac[6];
    if (!number(argv[0], 0, 0xFFFF, fid) || !mac_address(argv[1], mac) || !number(argv[2], 0, 0xFFFFFFFFLL, time))
        return 2;
    if (npsim_fdb_set_hit(static_cast<uint16_t>(fid), mac, static_cast<uint32_t>(time)) != 0)
        return fail("the NP holds no entry %s in that FID", argv[1]);
    return 0;
}

// The frame's head: destination, source, type and tag control (hex).
int cmd_frame(int argc, char **argv)
{
    long long port, type, tag = 0;
    uint8_t head[16] = {};
    if (!number(argv[0], 1, 164, port) || !mac_address(argv[1], head + 6) ||
        !mac_address(argv[2], head) || !number(argv[3], 0, 0xFFFF, type) ||
        (argc == 5 && !number(argv[4], 0, 0xFFFF, tag)))
        return 2;
    head[12] = static_cast<uint8_t>(type >> 8);
    head[13] = static_cast<uint8_t>(type);
    head[14] = static_cast<uint8_t>(tag >> 8);
    head[15] = static_cast<uint8_t>(tag);
    npc_learn_msg_t msg;
    const int rc = npsim_frame(static_cast<int>(port), head, &msg);
    switch (rc) {
    case NPSIM_FRAME_KNOWN:
        printf("known\n");
        return 0;
    case NPSIM_FRAME_NOVLAN:
        printf("no vlan\n");
        return 0;
    case NPSIM_FRAME_NOLEARN:
        printf("learning off\n");
        return 0;
    case NPSIM_FRAME_LEARN:
    case NPSIM_FRAME_DROPPED:
        printf("%s port %u entry %d time %u\n", rc == NPSIM_FRAME_LEARN ? "learn" : "dropped",
               msg.ind.port, npc_learn_entry(&msg.ind), npc_learn_time(&msg.ind));
        return 0;
    }
    return fail("the NP holds no port %s", argv[0]);
}

// A counter word: decimal, or hexadecimal after 0x, the whole word.
bool counter_word(const char *s, uint32_t &out)
{
    if (!s || !*s || *s == '-' || *s == '+')
        return false;
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(hex ? s + 2 : s, &end, hex ? 16 : 10);
    if (errno || end == (hex ? s + 2 : s) || *end || v > 0xFFFFFFFFull || (hex && (s[2] == '-' || s[2] == '+')))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// counter ether N | port N | pv VID PORT | stream ID | l3 N | meminfo,
// then the words from the first; without words, the key's words.
int cmd_counter(int argc, char **argv)
{
    const int family = npsim_counter_family(argv[0]);
    if (family < 0)
        return 2;
    const int nkeys = npsim_counter_keys(family);
    const int width = npsim_counter_width(family);
    const int nwords = argc - 1 - nkeys;
    if (nwords < 0 || nwords > width)
        return 2;
    int32_t keys[2] = {};
    for (int i = 0; i < nkeys; ++i) {
        long long k;
        if (!number(argv[1 + i], -0x80000000LL, 0x7FFFFFFF, k))
            return 2;
        keys[i] = static_cast<int32_t>(k);
    }
    uint32_t words[NPSIM_STREAM_WORDS];
    static_assert(NPSIM_STREAM_WORDS >= NPSIM_PORT_WORDS && NPSIM_STREAM_WORDS >= NPSIM_ETHER_WORDS);
    for (int i = 0; i < nwords; ++i)
        if (!counter_word(argv[1 + nkeys + i], words[i]))
            return 2;
    if (nwords > 0) {
        if (npsim_counter_set(family, keys, words, nwords) != 0)
            return fail("no counters for that key of \"%s\" (or no room for it)", argv[0]);
        return 0;
    }
    const int n = npsim_counter_get(family, keys, words, width);
    if (n < 0)
        return fail("no counters for that key of \"%s\"", argv[0]);
    for (int i = 0; i < n; ++i)
        printf("%s%u", i ? " " : "", words[i]);
    putchar('\n');
    return 0;
}

// octets [set|add TARGET IN OUT]: the octet words the statistics pack
// reads, where TARGET is ether PORT, portvlan PORT VID, classify PORT CLASS
// or class STREAM PORT CLASS; without words, every target that has some.
int cmd_octets(int argc, char **argv)
{
    if (argc == 0)
        return npsim_octets_list(stdout) == 0 ? 0 : fail("cannot reach the NP");
    const bool add = strcmp(argv[0], "add") == 0;
    if (!add && strcmp(argv[0], "set") != 0)
        return 2;
    int nkeys = 0;
    const int kind = argc > 1 ? npsim_octets_kind(argv[1], &nkeys) : -1;
    if (kind < 0 || argc != 4 + nkeys)
        return 2;
    int32_t keys[3] = {};
    for (int i = 0; i < nkeys; ++i) {
        long long k;
        if (!number(argv[2 + i], -0x80000000LL, 0x7FFFFFFF, k))
            return 2;
        keys[i] = static_cast<int32_t>(k);
    }
    uint32_t in, out;
    if (!counter_word(argv[2 + nkeys], in) || !counter_word(argv[3 + nkeys], out))
        return 2;
    if (npsim_octets_set(kind, keys, in, out, add) != 0)
        return fail("no octet counters for that %s", argv[1]);
    return 0;
}

int cmd_reset(int, char **)
{
    return npsim_reset() == 0 ? 0 : fail("cannot reach the NP");
}

struct Command {
    const char *word;
    int min_args;
    int max_args;
    int (*run)(int argc, char **argv);
    const char *usage;
};

const Command commands[] = {
    {"state", 0, 0, cmd_state, "state"},
    {"trace", 0, 1, cmd_trace, "trace [--clear]"},
    {"fault", 2, 3, cmd_fault, "fault <command> <count> [call|status]"},
    {"initfault", 1, 1, cmd_initfault, "initfault <count>"},
    {"clock", 0, 2, cmd_clock, "clock [advance <ms>]"},
    {"hit", 3, 3, cmd_hit, "hit <fid> <mac> <time>"},
    {"frame", 4, 5, cmd_frame, "frame <port> <src> <dst> <type> [<tag>]"},
    {"counter", 1, 2 + NPSIM_STREAM_WORDS, cmd_counter, "counter {ether N|port N|pv VID PORT|stream ID|l3 N|meminfo} [<word>...]"},
    {"octets", 0, 7, cmd_octets, "octets [set|add {ether PORT|portvlan PORT VID|classify PORT CLASS|class STREAM PORT CLASS} IN OUT]"},
    {"reset", 0, 0, cmd_reset, "reset"},
};

int usage()
{
    fprintf(stderr, "usage:\n");
    for (const Command &c : commands)
        fprintf(stderr, "  %s %s\n", g_prog, c.usage);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 0 && argv[0]) {
        const char *slash = strrchr(argv[0], '/');
        g_prog = slash ? slash + 1 : argv[0];
    }
    if (argc < 2)
        return usage();
    for (const Command &c : commands) {
        if (strcmp(c.word, argv[1]) != 0)
            continue;
        int n = argc - 2;
        if (n < c.min_args || n > c.max_args) {
            fprintf(stderr, "usage: %s %s\n", g_prog, c.usage);
            return 2;
        }
        int rc = c.run(n, argv + 2);
        if (rc == 2)
            fprintf(stderr, "usage: %s %s\n", g_prog, c.usage);
        return rc;
    }
    return usage();
}
