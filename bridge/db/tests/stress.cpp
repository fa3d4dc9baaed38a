// The stress run: eight writer processes run random library operations on
// a shared configuration while a learner offers stations and ages them, and
// writers are killed with SIGKILL at random instants (and restarted) for a
// bounded time. At the end every process is killed, and the run checks that
// the integrity walker accepts the database, reports every difference from
// the NP, repairs them, and finds the NP in agreement after the repair.
//
//   tarnfdb_stress [seconds] [seed] [families]
//
// seed 0 (the default) takes one from the clock.
// families: the writers' operations, a comma list of port, vlan, fdb,
// stream, queue, classify and mirror (default: all of them).
//
// Prints the figures on one line; exit status 0 when the walker is clean and
// nothing differs from the NP after the repair, 1 otherwise.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nplearn.h"
#include "npsim.h"
#include "tarnfdb.h"
#include "tarnfdb_classify.h"
#include "tarnfdb_test.h"
#include "tarnfdb_vlan.h"

namespace {

constexpr int kWriters = 8;

// Counters the processes share.
struct Shared {
    std::atomic<unsigned long> operations;
    std::atomic<unsigned long> learned;
};
Shared *shared;

constexpr int si(int port, int stream) { return 256 * (port - 1) + (stream - 1); }
constexpr int qi(int port, int stream, int cls) { return 8 * si(port, stream) + cls; }

// The families of operations a writer chooses from, by their first case in
// Writer::one().
struct Family {
    const char *name;
    int first, count;
};
constexpr Family kFamilies[] = {{"port", 0, 4},   {"vlan", 4, 4},      {"fdb", 8, 2},   {"stream", 10, 2},
                                {"queue", 12, 2}, {"classify", 14, 3}, {"mirror", 17, 1}};
int cases[32]; // the cases of the chosen families
int ncases;

bool choose(const char *list)
{
    for (const Family &f : kFamilies) {
        const size_t n = strlen(f.name);
        bool chosen = !list;
        for (const char *p = list; p && *p; p = strchr(p, ',') ? strchr(p, ',') + 1 : p + strlen(p))
            chosen = chosen || (strncmp(p, f.name, n) == 0 && (p[n] == ',' || p[n] == 0));
        for (int c = 0; chosen && c < f.count; c++)
            cases[ncases++] = f.first + c;
    }
    return ncases > 0;
}

// One writer's share of the objects: its own virtual ports, VLANs, streams
// on one Ethernet port, a classify profile and a mirror; the Ethernet ports
// and VLAN 10 are everyone's.
struct Writer {
    int w;
    unsigned seed;

    int pick(int n) { return int(rand_r(&seed) % unsigned(n)); }
    int vif() { return 101 + 8 * w + pick(8); }
    int vid() { return 100 + 10 * w + pick(4); }
    int port() { return pick(2) ? vif() : 1 + pick(4); }
    int ether() { return 1 + w % 4; }
    int stream() { return 1 + 2 * (w / 4) * 8 + pick(16); } // writers w and w+4 share a port
    void mac(uint8_t (&m)[6])
    {
        const uint8_t b[6] = {0x02, uint8_t(w), 0, 0, uint8_t(pick(4)), uint8_t(pick(16))};
        memcpy(m, b, 6);
    }

    void one()
    {
        uint32_t err = 0;
        uint8_t m[6];
        char name[32];
        switch (cases[pick(ncases)]) {
        case 0: tarnfdb_create_port(vif(), 0, TARNFDB_PT_VIF, &err); break;
        case 1: tarnfdb_delete_port(vif(), &err); break;
        case 2: tarnfdb_enable_port(port(), &err); break;
        case 3: tarnfdb_disable_port(port(), &err); break;
        case 4: {
            int v = vid();
            snprintf(name, sizeof name, "w%d-%d", w, v);
            tarnfdb_create_vlan(name, &v, &err);
            break;
        }
        case 5: tarnfdb_delete_vlan(vid(), &err); break;
        case 6: tarnfdb_add_port_to_vlan(pick(3) ? vid() : 10, port(), 1, 0x8100, 0, 0, &err); break;
        case 7: tarnfdb_rem_port_from_vlan(pick(3) ? vid() : 10, port(), &err); break;
        case 8:
            mac(m);
            tarnfdb_create_sfil(pick(2) ? vid() : 10, m, port(), 0, 2, &err);
            break;
        case 9:
            mac(m);
            tarnfdb_delete_sfil(pick(2) ? vid() : 10, m, 2, &err);
            break;
        case 10: {
            const int s = stream();
            if (tarnfdb_create_stream(si(ether(), s), &err) == 0)
                tarnfdb_add_stream_to_port(si(ether(), s), ether(), s - 1, &err);
            tarnfdb_set_shaping_in_stream(si(ether(), s), 1000, 8000, 2000 + 1000 * pick(8), 8000, &err);
            break;
        }
        case 11: {
            const int s = stream();
            tarnfdb_rem_stream_from_port(si(ether(), s), ether(), s - 1, &err);
            tarnfdb_delete_stream(si(ether(), s), &err);
            break;
        }
        case 12: {
            const int s = stream(), c = pick(8);
            tarnfdb_create_queue(qi(ether(), s, c), 2, 1024, &err);
            tarnfdb_add_queue_to_stream(qi(ether(), s, c), si(ether(), s), c, 2, c, 0, &err);
            break;
        }
        case 13: {
            const int s = stream(), c = pick(8);
            tarnfdb_rem_queue_from_stream(qi(ether(), s, c), si(ether(), s), c, &err);
            tarnfdb_delete_queue(qi(ether(), s, c), &err);
            break;
        }
        case 14: {
            tarnfdb_create_classify_profile(w + 1, &err);
            tarnfdb_clsline_t line{};
            line.stream = uint16_t(pick(64));
            tarnfdb_add_classify_action_to_profile(w + 1, 0, &line, &err);
            break;
        }
        case 15: {
            const uint32_t ext[4] = {uint32_t(w), 0, 0, 0};
            if (pick(2))
                tarnfdb_add_classify_profile_to_pv(w + 1, port(), vid(), ext, &err);
            else
                tarnfdb_rem_classify_profile_from_pv(port(), vid(), &err);
            break;
        }
        case 16:
            if (pick(2))
                tarnfdb_rem_classify_all_from_profile(w + 1, &err);
            else
                tarnfdb_delete_classify_profile(w + 1, &err);
            break;
        case 17: {
            const int mirror = 1 + w % 4;
            switch (pick(4)) {
            case 0: tarnfdb_create_mirror(mirror, &err); break;
            case 1: tarnfdb_set_mirror_source(mirror, TARNFDB_MS_PORT_IN, 1 + pick(4), 0, &err); break;
            case 2: tarnfdb_set_mirror_dest(mirror, 1 + pick(4), &err); break;
            default: tarnfdb_delete_mirror(mirror, &err); break;
            }
            break;
        }
        }
        shared->operations++;
    }
};

[[noreturn]] void write_forever(int w, unsigned seed)
{
    Writer writer{w, seed};
    for (;;)
        writer.one();
}

// Stations appear on the Ethernet ports in VLAN 10, and aging passes run
// after the NP's clock moves on.
[[noreturn]] void learn_forever(unsigned seed)
{
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    for (unsigned n = 0;; n++) {
        if (!d) {
            usleep(1000);
            d = tarnfdb_open_descriptor();
            continue;
        }
        if (n % 64 == 63) {
            npsim_clock_advance(100000);
            tarnfdb_do_aging(d);
            continue;
        }
        uint8_t head[16] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x06, 0, 0, 0, 0, 0, 0x08, 0x00};
        head[10] = uint8_t(rand_r(&seed));
        head[11] = uint8_t(rand_r(&seed));
        const int port = 1 + int(rand_r(&seed) % 4);
        npc_learn_ind_t ind;
        npc_learn_fill(&ind, port, tarnfdb_np_port(port), npsim_clock(), -1);
        if (tarnfdb_add_dfil_by_learn_ind(d, head, &ind) == 0)
            shared->learned++;
    }
}

pid_t spawn(void (*body)(int, unsigned), int w, unsigned seed)
{
    const pid_t pid = fork();
    if (pid == 0)
        body(w, seed);
    return pid;
}

void writer_body(int w, unsigned seed) { write_forever(w, seed); }
void learner_body(int, unsigned seed) { learn_forever(seed); }

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void show(const char *line, void *ctx)
{
    int &n = *static_cast<int *>(ctx);
    if (n++ < 20)
        printf("  %s\n", line);
}

bool configure()
{
    uint32_t err = 0;
    for (int p = 1; p <= 4; p++)
        if (tarnfdb_create_port(p, p, TARNFDB_PT_ETHER, &err) != 0 || tarnfdb_enable_port(p, &err) != 0)
            return false;
    int vid = 10;
    if (tarnfdb_create_vlan("shared", &vid, &err) != 0)
        return false;
    for (int p = 1; p <= 4; p++)
        if (tarnfdb_add_port_to_vlan(10, p, 0, 0x8100, 0, 0, &err) != 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 5;
    unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 0)) : 0;
    if (seed == 0)
        seed = unsigned(time(nullptr));
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!choose(argc > 3 ? argv[3] : nullptr)) {
        fprintf(stderr, "tarnfdb_stress: no known family in \"%s\"\n", argv[3]);
        return 2;
    }
    shared = static_cast<Shared *>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    int caps[3] = {256, 512, 4096};
    if (shared == MAP_FAILED || npsim_reset() != 0 || tarnfdb_init(caps) != 0 || !configure()) {
        fprintf(stderr, "tarnfdb_stress: cannot set up the database\n");
        return 2;
    }

    pid_t writers[kWriters];
    for (int w = 0; w < kWriters; w++)
        writers[w] = spawn(writer_body, w, rand_r(&seed));
    const pid_t learner = spawn(learner_body, 0, rand_r(&seed));
    unsigned long kills = 0;
    const double end = now() + seconds;
    while (now() < end) {
        usleep(useconds_t(1000 + rand_r(&seed) % 20000));
        const int w = int(rand_r(&seed) % kWriters);
        kill(writers[w], SIGKILL);
        waitpid(writers[w], nullptr, 0);
        kills++;
        writers[w] = spawn(writer_body, w, rand_r(&seed));
    }
    for (pid_t pid : writers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        kills++;
    }
    kill(learner, SIGKILL);
    waitpid(learner, nullptr, 0);

    char msg[256];
    const int walked = tarnfdb_check_integrity(msg, sizeof msg);
    if (walked != 0)
        printf("integrity: %s\n", walked == -1 ? msg : "the database cannot be read");
    int found = 0;
    printf("differences from the NP:\n");
    const int before = tarnfdb_repair_np(show, &found);
    const int after = tarnfdb_compare_np(nullptr, nullptr);
    printf("stress: %d writers for %.0f s: %lu operations, %lu stations learned, %lu kills, "
           "%d differences from the NP found, %d left after the repair (%d on a fresh check), "
           "integrity %s\n",
           kWriters, seconds, shared->operations.load(), shared->learned.load(), kills, found, before, after,
           walked == 0 ? "ok" : "broken");
    return walked == 0 && before == 0 && after == 0 ? 0 : 1;
}
