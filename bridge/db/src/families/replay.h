// The replay family: the configuration printed as configuration-command
// lines that rebuild it. Reads records only; uses the building blocks and
// the phport and vlan families' read operations.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "blocks/db.h"

namespace tarn::db {

// One replay's output: every command line is the prefix, its pieces and
// the suffix, on standard output. Written by the C boundary, which owns the
// output and the escaping of names.
class ReplayOut {
public:
    ReplayOut(const char *prefix, const char *suffix) : prefix_(prefix), suffix_(suffix) {}

    // A whole line from one format.
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A line built in pieces: begin, any number of add and name, finish.
    void begin();
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A name a user gave, escaped as the enclosing answer's text.
    void name(const char *text);
    void finish();

private:
    const char *prefix_;
    const char *suffix_;
};

// The burst of a rate that was given none, in bytes.
inline constexpr uint32_t kDefaultBurst = 8000;

// The color words of the replay lines: green, yellow, red (0, 1, 2).
const char *replay_color(unsigned color);

void reconfig_ether(Db &db, ReplayOut &out);
void reconfig_port(Db &db, ReplayOut &out);
void reconfig_protgroup(Db &db, ReplayOut &out);
void reconfig_vlan(Db &db, ReplayOut &out);
void reconfig_sfil(Db &db, ReplayOut &out);
void reconfig_lfil(Db &db, ReplayOut &out);
void reconfig_stream(Db &db, ReplayOut &out);
void reconfig_classify(Db &db, ReplayOut &out);
void reconfig_mirror(Db &db, ReplayOut &out);

} // namespace tarn::db
