/*
 * Stand-ins for the database and the side parties, linked in place of the
 * real libraries: every call is written to a log, and a test can make the
 * n-th call of an operation fail with a code.
 */
#pragma once

#include <cstdint>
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

} // namespace fakes
