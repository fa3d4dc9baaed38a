/*
 * What the L3 programs share (the interface daemon cpe_ifwatchd and the
 * group address library): the log, the local classify script, running a
 * script without a shell, and the bridge port of a vif.
 *
 * An archive with hidden symbols linked into each of them; the C names
 * below are those the programs have always used.
 */
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1: log to standard output instead of the system log (cpe_ifwatchd -debug). */
extern int debug_flag;

/* Logs one text at `priority` (0-7): with debug_flag on standard output,
 * else to the system log as "ifwatchd", connected at once, facility local4
 * for priorities 0-4 and local5 for 5-7, the log closed again after. */
void my_log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Adds (add != 0) or removes the local classify action of `network`
 * ("a.b.c.d/len") on the vif `ifname` through the classify script; names
 * not beginning "vif" are left alone (0). `priority` and `profilePriority`
 * 1 give "high", any other value "low"; the profile priority is only given
 * when adding. 0, or -1 when the script could not run or exited non-zero
 * (logged with the command text). */
int do_set_local_classify(int add, const char *ifname, const char *network, int priority,
                          int profilePriority);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace l3 {

/* Keeps the system log that my_log opens open for the rest of the
 * process, rather than opening and closing it for every text: for a daemon
 * whose own log it is (the ident, the facilities and the connection at once
 * stay the same). */
void keep_log_open();

/* The scripts the L3 programs run. */
constexpr const char *kArpScript = "/usr/kelp/bin/tcl/set_arpentry.tcl";
constexpr const char *kClassifyScript = "/usr/kelp/bin/tcl/cpe_loccmd.tcl";
constexpr const char *kFlushScript = "/usr/kelp/bin/flush_unrplied_conn.sh";

/* Starts argv[0] with its words (no shell, argv null-terminated), with an
 * empty signal mask and the default dispositions; standard output to
 * /dev/null when `quiet`. The child's pid, or -1 (errno set). */
pid_t spawn(const char *const argv[], bool quiet);

/* Waits for the child `pid`, again after interruptions: its wait status,
 * or -1. */
int wait_child(pid_t pid);

/* Runs argv to its end: 0 when it exited with status 0, else -1. */
int run(const char *const argv[], bool quiet);

/* The words joined by single blanks into `buf` (cut at its end). */
void command_text(const char *const argv[], char *buf, size_t len);

/* The vif number of a name "vifN", N 0-255 in decimal and nothing after
 * it; -1 for any other name. */
int vif_number(const char *ifname);

/* The bridge port of the NP port (1-10 -> 1-10, 11-74 -> 101-164), -1 for
 * none. */
int bridge_port_of_npport(int npport);

/* Where resolving a vif's bridge port failed. */
enum class VifFail { none, name, open, request };

/* The bridge port of the vif `ifname` from the NP driver's vif map: the
 * port (-1 when it maps to none), or -1 with `fail` saying why (`err` the
 * errno of an open or request). */
int vif_bridge_port(const char *ifname, VifFail &fail, int &err);

} // namespace l3
#endif
