#include "fakes.h"

#include "eventpost.h"
#include "linktab.h"
#include "tarnfdb.h"
#include "vigil.h"

#include <cstdio>
#include <map>

namespace fakes {

std::vector<std::string> calls;
std::vector<Failure> failures;
// Calls made so far per operation, which is what a failure's nth is compared with.
static std::map<std::string, int> counts;

// Empty until reset fills it.
std::map<std::string, int> vlan_ids;

// Clears the counters along with the log; otherwise "first call" would go on counting from the
// sentence before.
void reset()
{
    vlan_ids = {{"v1", 10}, {"v2", 20}, {"local1", 5000}};
    calls.clear();
    failures.clear();
    counts.clear();
}

/* Logs a call and answers the code it should fail with, 0 for success. */
uint32_t record(const std::string &operation, const std::string &arguments)
{
    // Logged before the failures are looked up, so a failing call appears in the log as well.
    calls.push_back(operation + "(" + arguments + ")");
    // Takes the old count and then adds one, so the first call of an operation is number 0.
    int n = counts[operation]++;
    for (const auto &f : failures)
        if (f.operation == operation && f.nth == n)
            return f.code;
    return 0;
}

// Writes the error word on success too, with 0, so err must point to a real word.
int db_result(uint32_t code, uint32_t *err)
{
    *err = code;
    return code ? -1 : 0;
}

// Values are widened to long long, so a large uint32_t prints as a positive number.
std::string ints(std::initializer_list<long long> values)
{
    std::string s;
    for (long long v : values)
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

} // namespace fakes

using fakes::ints;
using fakes::record;

extern "C" {

int tarnfdb_create_port(int port, int phport, int type, uint32_t *err)
{
    return fakes::db_result(record("tarnfdb_create_port", ints({port, phport, type})), err);
}

int tarnfdb_delete_port(int port, uint32_t *err)
{
    return fakes::db_result(record("tarnfdb_delete_port", ints({port})), err);
}

int tarnfdb_check_stream_in_port(int port, uint32_t *err)
{
    return fakes::db_result(record("tarnfdb_check_stream_in_port", ints({port})), err);
}

int tarnfdb_create_lfil(int port, const uint8_t *mac, uint32_t fil_flag, uint32_t fil_permit, uint32_t *err)
{
    // Six pairs of hex digits, five colons and the closing zero make 18.
    char m[18];
    snprintf(m, sizeof m, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return fakes::db_result(
        record("tarnfdb_create_lfil", std::to_string(port) + "," + m + "," + ints({fil_flag, fil_permit})), err);
}

int linktab_create_port(int port, int kind, int npport)
{
    record("linktab_create_port", ints({port, kind, npport}));
    return 0;
}
int linktab_delete_port(int port, int kind)
{
    record("linktab_delete_port", ints({port, kind}));
    return 0;
}
int linktab_enable_port(int port, int kind)
{
    record("linktab_enable_port", ints({port, kind}));
    return 0;
}
int linktab_disable_port(int port, int kind)
{
    record("linktab_disable_port", ints({port, kind}));
    return 0;
}
int linktab_add_port_vlan(int port, int kind, int vid)
{
    record("linktab_add_port_vlan", ints({port, kind, vid}));
    return 0;
}
int linktab_rm_port_vlan(int port, int kind, int vid)
{
    record("linktab_rm_port_vlan", ints({port, kind, vid}));
    return 0;
}
int linktab_set_port_linkdepend(int port, int kind, unsigned int portmask)
{
    record("linktab_set_port_linkdepend", ints({port, kind, portmask}));
    return 0;
}

/* Side parties fail like absent ones: the command must go on regardless. */
int vigil_register(const char *kind, const char *name, int value)
{
    record("vigil_register", std::string(kind) + "," + name + "," + std::to_string(value));
    return -1;
}
int vigil_unregister(const char *kind, const char *name)
{
    record("vigil_unregister", std::string(kind) + "," + name);
    return -1;
}
// Returns a fixed failure like the two above, but with -3, whatever a test has scripted.
int libev_BridgePort_Status(int flags, int port, int type, int code)
{
    record("libev_BridgePort_Status", ints({flags, port, type, code}));
    return -3;
}

} // extern "C"
