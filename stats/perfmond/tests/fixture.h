// A perfmond of the build started in the foreground in the test's sandbox,
// its clock the simulated one, its NP the simulated one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "npsim.h"
#include "perfmon.h"

namespace perfmond_test {

// The start-up script tests install: Flush_cache counts its calls in a file.
extern const char *const kScript;

class Daemon : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a start-up script (kScript unless given).
    static void install_script(const std::string &text);
    // Starts perfmond with `args` and waits until it answers; false when it
    // does not.
    bool start(const std::vector<std::string> &args = {"-f", "-d", kLog});
    // Stops it with `signo` (or a graceful-stop request when 0) and answers
    // its exit status.
    int stop(int signo);
    // Moves the daemon's clock to `sec`.123 and waits until mtype m's last
    // sampling is at that time.
    bool advance(uint32_t sec, int m = SMTNCE_OV1);
    // The directory's descriptor of mtype m.
    smtnce_typedesc_t desc(int m);
    // The sample of `slot` of mtype m at ring position `pos`, and the
    // ring's header.
    smtnce_sample_t sample(int m, unsigned pos, unsigned slot);
    smtnce_samplehdr_t header(int m);
    uint32_t seqno(int m, unsigned pos);
    // The 64-bit value of a counter with a raw reading, and its rates.
    int value(const char *g, const char *s, const char *i, uint32_t raw, uint64_t &v);
    int rates(const char *g, const char *s, const char *i, double &short_term, double &long_term);
    static std::string log();
    static int flushes();

    static constexpr const char *kLog = "/tmp/perfmond.log";
    int pid_ = -1;
    uint32_t now_ = 100;
};

// Wakes the daemon: it looks at its clock at once.
void poke();

// Writes the simulated uptime file at once (a new file renamed over it).
void set_clock(uint32_t sec, uint32_t hundredths = 12);

}  // namespace perfmond_test
