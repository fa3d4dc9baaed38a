/*
 * Stand-ins for the database and the side parties, linked in place of the
 * real libraries: every call is written to a log, and a test can make the
 * n-th call of an operation fail with a code.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fakes {

/* The calls made since the last reset, e.g. "tarnfdb_create_port(5,1,1)". */
extern std::vector<std::string> calls;

/* Makes call number `nth` (0 = first) of `operation` fail with `code`. */
struct Failure {
    std::string operation;
    int nth;
    uint32_t code;
};
extern std::vector<Failure> failures;

void reset();

/* For the stand-ins: logs a call and answers the code it should fail with (0
 * for success); writes a code to the error word and answers 0 or -1; joins
 * numbers with commas. */
uint32_t record(const std::string &operation, const std::string &arguments);
int db_result(uint32_t code, uint32_t *err);
std::string ints(std::initializer_list<long long> values);

/* VLAN ids the stand-in of tarnfdb_get_vid knows by name (reset clears it
 * back to "v1" 10, "v2" 20 and "local1" 5000). */
extern std::map<std::string, int> vlan_ids;

} // namespace fakes
