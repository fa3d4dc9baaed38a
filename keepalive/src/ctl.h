// echomonctl: what every command handler shares — the output modes, error
// reports, the keepalive store held under its lock, and the word readers.
#pragma once

#include "echomonshm.h"
#include "errtext.h"
#include "tarn/xmlwriter.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

extern "C" const errmsg_entry_t errmsg_data[];

namespace tarn::keepalive {

// Error numbers: the message code minus 100.
enum Err : int {
    kInner = 1,
    kExists = 2,
    kNotExist = 3,
    kAlreadyEnable = 4,
    kAlreadyDisable = 5,
    kFewArgs = 15,
    kWrong = 16,
    kInvalid = 17,
    kOutOfRange = 18,
    kNeedSpec = 24,
    kTooMany = 27,
    kNotEnabled = 28,
    kAlreadyStarted = 29,
};

// The result of disable_group for a number outside 1-64: no error answer.
constexpr int kBadGroupNumber = 22;
// The result of an unknown command.
constexpr int kUnknownCommand = 8;

constexpr const char *kGroupWord = "keepalive icmp ";
constexpr const char *kHostWord = "keepalive host ";

constexpr const char *kDaemonPath = "/usr/kelp/bin/echomon";
constexpr const char *kDaemonPidFile = "/var/run/echomon.pid";
constexpr const char *kProfileScript = "/usr/kelp/bin/tcl/scr-profile.tcl";

using Args = std::span<char *const>;

// Answers indent by one blank a level, as the error answers do.
constexpr xml::Style kAnswerStyle{1, 0};

struct Ctl {
    bool silent = false;
    bool xml = false;
    const char *self = "echomonctl";  // the command's own name, for rconv lines

    // Text mode: progress and shows are printed.
    bool text() const { return !xml && !silent; }

    // Reports an argument or state error `n` with the message's arguments
    // and answers the command's result, n. XML mode prints the NG answer;
    // text mode prints the message on standard error unless silent.
    template <typename... A> int fail(int n, A... a) const
    {
        if (xml) {
            pr_errmsg(n, a...);
        } else if (!silent) {
            if constexpr (sizeof...(a) == 0)
                std::fputs(errmsg_data[n].msg, stderr);
            else
                std::fprintf(stderr, errmsg_data[n].msg, a...);
            std::fputc('\n', stderr);
        }
        return n;
    }

    // A failed call into the store, with the call's result `rc`: XML mode
    // reports "Inner error." and answers 1, text mode answers rc.
    int inner(int rc) const;

    // The OK answer of a changing command (XML mode only), and its result.
    int done() const;
};

// The store attached and locked for one command; released and detached at
// the end of the scope, whatever path the command leaves by.
class Store {
public:
    enum class Lock { read, write };
    Store() = default;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;
    ~Store();

    // 0, or the command's result when the store cannot be had.
    int open(const Ctl &ctl, Lock lock);

private:
    bool attached_ = false;
    int locked_ = 0;  // 1 read, 2 write
};

// Numbers and addresses from the command's words.
std::optional<int32_t> read_number(const char *word);
// A dotted IPv4 address other than 0.0.0.0 and 255.255.255.255, in network
// order.
std::optional<uint32_t> read_address(const char *word);
// Dotted form of a network-order address, empty for 0.
struct Dotted {
    char text[16];
};
Dotted dotted(uint32_t addr);

// Reads a group or host number 1-64: reports 116 or 118 and answers the
// result, or 0 with the number in `out`.
int read_record_number(const Ctl &ctl, const char *word, int &out);
// The same for the command's first word, which must be there (115).
int first_number(const Ctl &ctl, Args args, int &out);
// The command's first word as any number: 115 when it is missing, 116 when
// it is not a number, else 0.
int first_word_number(const Ctl &ctl, Args args, int32_t &out);

// Whole-record copies: 0, or the command's result after a failed call.
int read_master(const Ctl &ctl, echomon_master_t &m);
int write_master(const Ctl &ctl, const echomon_master_t &m);
int read_group(const Ctl &ctl, int no, echomon_group_t &g);
int write_group(const Ctl &ctl, int no, const echomon_group_t &g);
int read_host(const Ctl &ctl, int no, echomon_host_t &h);
int write_host(const Ctl &ctl, int no, const echomon_host_t &h);

// The same after taking the store's write lock, which `store` keeps.
int open_master(const Ctl &ctl, Store &store, echomon_master_t &m);
int open_host(const Ctl &ctl, Store &store, int no, echomon_host_t &h);

// The groups a command names by its first word, a number or "all": 0 with
// the range, or the command's result.
struct GroupRange {
    int first = 1, last = ECHOMON_MAX_GROUPS;
    bool all = false;
};
int read_group_range(const Ctl &ctl, Args args, GroupRange &range);

// A group or host that exists: created and without a delete pending.
inline bool exists(const echomon_group_t &g)
{
    return echomon_group_exists(&g) != 0;
}
inline bool exists(const echomon_host_t &h)
{
    return echomon_host_exists(&h) != 0;
}

// Runs a program with its words as separate arguments (no shell) and waits
// for it with a wait for any child. `quiet` sends its standard output to
// /dev/null. Answers its wait status, or -1 when it could not start.
int run_and_wait(const char *const argv[], bool quiet);

// Runs the profile script with `word`, "keepalive" and the group number.
void run_profile(const char *word, int group, bool quiet);

// The six probe options of a host, in the order of set_host_opts and the
// usage: word, range and default.
struct HostOption {
    const char *word;
    int32_t lo, hi, def;
};
constexpr size_t kOptionCount = 6;
inline constexpr HostOption kHostOptions[kOptionCount] = {
    {"uc", 0, 255, ECHOMON_DEF_UCNT},   {"dc", 0, 255, ECHOMON_DEF_DCNT},
    {"ui", 1, 65535, ECHOMON_DEF_UINT}, {"di", 1, 65535, ECHOMON_DEF_DINT},
    {"uw", 1, 65535, ECHOMON_DEF_UWINT}, {"dw", 1, 65535, ECHOMON_DEF_DWINT},
};
using OptionValues = int32_t[kOptionCount];

inline void get_options(const echomon_host_t &h, OptionValues &v)
{
    v[0] = h.ucnt;
    v[1] = h.dcnt;
    v[2] = h.uint_;
    v[3] = h.dint;
    v[4] = h.uwint;
    v[5] = h.dwint;
}

inline void set_options(echomon_host_t &h, const OptionValues &v)
{
    h.ucnt = static_cast<uint8_t>(v[0]);
    h.dcnt = static_cast<uint8_t>(v[1]);
    h.uint_ = static_cast<uint16_t>(v[2]);
    h.dint = static_cast<uint16_t>(v[3]);
    h.uwint = static_cast<uint16_t>(v[4]);
    h.dwint = static_cast<uint16_t>(v[5]);
}

// The command handlers: each answers the command's result.
int cmd_init(const Ctl &, Args);
int cmd_create_group(const Ctl &, Args);
int cmd_delete_group(const Ctl &, Args);
int cmd_enable_group(const Ctl &, Args);
int cmd_disable_group(const Ctl &, Args);
int cmd_set_group_mode(const Ctl &, Args);
int cmd_start_group(const Ctl &, Args);
int cmd_create_host(const Ctl &, Args);
int cmd_delete_host(const Ctl &, Args);
int cmd_set_host_opts(const Ctl &, Args);
int cmd_show_group(const Ctl &, Args);
int cmd_show_host(const Ctl &, Args);
int cmd_rconv_config(const Ctl &, Args);
int cmd_rconv_enable(const Ctl &, Args);
int cmd_set_debug(const Ctl &, Args);
int cmd_clear_stats(const Ctl &, Args);

}  // namespace tarn::keepalive
