/*
 * cpe_ifwatchd: the parts of the L3 interface daemon and what they share.
 *
 *   cpe_ifwatchd.cpp  options, the watchdog, the main loop
 *   cpe_signal.cpp    the signals of the worker and of the watchdog
 *   cpe_netlink.cpp   the routing netlink socket, the link dump, the
 *                     receive round and the dispatcher
 *   cpe_ifinfo.cpp    the interface table and the message handlers
 *   cpe_reconcile.cpp the table brought back in line after an overrun
 *   cpe_print.cpp     the debug printout and the link map
 *   cpe_tcllib.cpp    the interpreter and the per-message bracket
 */
#pragma once

#include <cstdint>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/types.h>

#include "l3/l3util.h"

/* An error text: "[unit:line] text". */
#define IFW_ERR(prio, fmt, ...) my_log((prio), "[%s:%d] " fmt, kUnit, __LINE__, ##__VA_ARGS__)

namespace ifw {

/* ---- netlink ---------------------------------------------------------- */

struct Netlink {
    int fd = -1;
    uint32_t seq = 0;
    sockaddr_nl local = {};
    int protocol = NETLINK_ROUTE;
    const char *name = "netlink-rt";
};

constexpr uint32_t kGroups = 0x555; /* link, neigh, IPv4 addr/route, IPv6 addr/route */
constexpr size_t kRecvBuffer = 4096;

/* Opens, makes non-blocking and binds the socket to `groups`; false (logged)
 * when any step fails, the socket closed. */
bool netlink_socket(Netlink &nl, uint32_t groups);
void netlink_close(Netlink &nl);

/* Sends a dump request of `type` (RTM_GETLINK, RTM_GETADDR) for `family`;
 * false when it cannot be sent. */
bool netlink_dump_request(Netlink &nl, int type, int family);

/* Reads the answer to the last dump request, handing every message of it to
 * `fn(msg, ctx)`; a negative answer of `fn` ends the dump. 0 at the done
 * message, -1 on failure (logged). */
int netlink_dump_read(Netlink &nl, int (*fn)(const nlmsghdr *, void *), void *ctx);

/* One receive round on the event socket: every message to the dispatcher.
 * 0, or -1 when the round failed (logged). Sets `overrun` when the kernel
 * dropped messages. */
int netlink_selected_recv(Netlink &nl, bool &overrun);

/* Throws away whatever the socket holds. */
void netlink_drain(Netlink &nl);

/* Handles one message: the Tcl bracket around the handler of its type. */
void dispatch(const nlmsghdr *msg);

/* ---- attributes ------------------------------------------------------- */

/* The attributes that follow a fixed header of `hdrlen` bytes in `msg`,
 * each checked against the message's length: tb[type] points at the last
 * one of each type up to `max`, the rest null. False when the message is
 * shorter than the header. */
bool parse_attrs(const nlmsghdr *msg, size_t hdrlen, const rtattr **tb, int max);

/* ---- interface table -------------------------------------------------- */

bool iftable_init();
void handle_link(const nlmsghdr *msg);
void handle_addr(const nlmsghdr *msg);
void handle_route(const nlmsghdr *msg);
void handle_neigh(const nlmsghdr *msg);

/* The flush script: started when a route changes; reaped and, when a change
 * came while it ran, started once more. */
void flush_poll();

/* After an overrun: drops what the event socket holds, dumps links and
 * IPv4 addresses on a socket of its own and brings the table, the bridge,
 * the NP and the classify actions in line with what the kernel holds. */
void reconcile_after_overrun(Netlink &events);

/* ---- debug printout and link map ------------------------------------ */

void linkmap_update(const nlmsghdr *msg);
int linkmap_from_dump(const nlmsghdr *msg, void *ctx);
void print_link(const nlmsghdr *msg);
void print_addr(const nlmsghdr *msg);
void print_route(const nlmsghdr *msg);
void print_neigh(const nlmsghdr *msg);

/* "aa:bb:..." of `n` bytes (at most 128) into buf. */
const char *hwaddr_text(const uint8_t *a, size_t n, char *buf, size_t len);

/* ---- Tcl -------------------------------------------------------------- */

bool cpe_tclinit();
/* Evaluates a command of the start-up script; false when it fails. The
 * command is kept by its address: give string constants. */
bool tcl_eval(const char *command);

/* ---- signals ---------------------------------------------------------- */

/* The worker's and the watchdog's signals; false on a fatal set-up error
 * (logged). */
namespace sig {
bool worker_setup();
bool watchdog_setup(pid_t worker);
/* One round of the loop that takes the signals: waits up to `ms` for the
 * descriptor `fd` (-1: none); 1 readable, 0 not, -1 wait error. */
int wait(int fd, int ms);
} // namespace sig

} // namespace ifw
