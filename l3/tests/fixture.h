// The daemon's test bench: the system log, the device simulator with the
// vif map, a bridge database with the vifs' ports, the simulated NP with
// their L3 interfaces, and cpe_ifwatchd started in the foreground.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace l3test {

// Runs a program of the system (ip, ...) with its words; its exit status.
int sh(const std::vector<std::string> &args);

// The system log as the test has read it so far.
class Log {
public:
    void pull();
    // Messages (priority in front, "<164>...") holding `needle`.
    int count(const std::string &needle);
    bool wait_for(const std::string &needle, int times = 1);
    std::string all();
    void clear();

private:
    std::vector<std::string> seen_;
};

Log &syslog_texts();

// The lines of a stand-in's record (/var/log/standins/<name>.log).
std::vector<std::string> standin(const std::string &name);

// NP trace entries holding `needle`.
int np_traced(const std::string &needle);

// Whether the static entry (vid, mac) is held, and on which port (-1: no).
int sfil_port(int vid, const uint8_t mac[6]);

class Ifwatchd : public ::testing::Test {
protected:
    // vif2 -> NP port 13 (bridge port 103), vif3 -> NP port 12 (bridge port
    // 102), ports untagged in VLANs 10 and 20 (a VLAN holds one vif); L3 interfaces 2 and 3 on their
    // NP ports.
    void SetUp() override;
    void TearDown() override;
    void start(const std::vector<std::string> &args = {});
    // A veth pair: `name` and its peer "p" + name.
    void add_pair(const std::string &name);

    pid_t pid_ = -1;
    std::vector<std::string> links_;
};

} // namespace l3test
