// vrrpnotify: asks the running VRRP daemon instances, through the request
// blocks of the runtime table, to clear their statistics or to change the
// priority of one instance. It does not wait for the daemon.
//
//   vrrpnotify [-s][-x] CMD OPT1 OPT2..
#include "gatelock.h"
#include "tarn/numread.h"
#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"
#include "vrrptab.h"

#include <cstdio>
#include <cstring>

int32_t vrrp_semid = -1;

namespace {

struct Failure {
    int code;
    const char *format;
};
constexpr Failure kInner = {1, "inner error"};
constexpr Failure kArgs = {2, "invalid args"};
constexpr Failure kNotEnabled = {3, "vrrp %d does not exist or it is not enable."};

struct Outcome {
    const Failure *failure = nullptr;  // null: success
    int config_no = 0;
};

Outcome clearstat(int, char **)
{
    if (vrrp_shm_lock(2) < 0)
        return {&kInner};
    // An entry that is free or missing is left alone.
    for (int n = 1; n <= VRRP_SHM_MAX; ++n)
        vrrp_shm_request(n, VRRP_REQ_CLEARSTAT, 0, 2);
    if (vrrp_shm_unlock(2) < 0)
        return {&kInner};
    return {};
}

Outcome changepri(int argc, char **argv)
{
    if (argc < 2)
        return {&kArgs};
    auto n = tarn::read_dec(argv[0]);
    auto priority = tarn::read_dec(argv[1]);
    if (!n || !priority)
        return {&kArgs};
    if (vrrp_shm_lock(2) < 0)
        return {&kInner};
    int r = vrrp_shm_request(*n, VRRP_REQ_CHANGEPRI, *priority, 2);
    if (vrrp_shm_unlock(2) < 0)
        return {&kInner};
    // No table at all: no daemon ever ran, and there is nothing to tell.
    if (r == 1)
        return {&kNotEnabled, *n};
    return {};
}

struct Command {
    const char *name;
    Outcome (*run)(int argc, char **argv);
};
constexpr Command kCommands[] = {
    {"clearstat", clearstat},
    {"changepri", changepri},
};

int usage(bool silent)
{
    if (!silent)
        std::fputs("usage: vrrpnotify [-s][-x] CMD OPT1 OPT2..\n"
                   "\t--- OPTION ---\n"
                   "\t\t-s :silent mode\n"
                   "\t\t-x :xml output mode\n"
                   "\t--- COMMAND ---\n"
                   "\t\tclearstat\n"
                   "\t\tchangepri <config_no> <priority>\n",
                   stderr);
    return 1;
}

void answer(const Outcome &o)
{
    if (o.failure == nullptr) {
        tarn::xml::Writer w(stdout, {1, 0});
        tarn::xml::answer_ok(w);
        return;
    }
    char message[96];
    std::snprintf(message, sizeof message, o.failure->format, o.config_no);
    std::printf("<response>\n <result>NG</result>\n <errcode>%d</errcode>\n <errmsg>",
                o.failure->code);
    tarn::xml::put_escaped(stdout, message);
    std::fputs(" </errmsg>\n</response>\n", stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    bool silent = false;
    bool xml = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-s") == 0)
            silent = true;
        else if (std::strcmp(argv[i], "-x") == 0)
            xml = true;
        else
            return usage(silent);
    }
    if (i >= argc)
        return usage(silent);

    vrrp_semid = sem_open(VRRP_SEM_KEY);
    if (vrrp_semid < 0)
        return 0;

    for (const Command &c : kCommands) {
        if (std::strcmp(argv[i], c.name) != 0)
            continue;
        Outcome o = c.run(argc - i - 1, argv + i + 1);
        if (xml) {
            answer(o);
            return 0;
        }
        return o.failure == nullptr ? 0 : 1;
    }
    return xml ? 0 : 1;
}
