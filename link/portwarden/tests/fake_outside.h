// An Outside that records every call as a line and answers from what the
// test set: the PHY words, a PHY failure, and children that end when the
// test says so.
#pragma once

#include "outside.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace portwarden::test {

class FakeOutside final : public Outside {
public:
    uint16_t words[kEtherPorts] = {};
    int phy_result = 0;
    std::vector<std::string> calls;
    std::vector<pid_t> running;
    pid_t next_pid = 1000;

    int phy_status(uint16_t status[kEtherPorts]) override
    {
        ++phy_requests;
        if (phy_result != 0)
            return phy_result;
        std::copy(words, words + kEtherPorts, status);
        return 0;
    }
    int set_mac_if(int ether, int mode) override
    {
        return note("set_mac_if " + std::to_string(ether) + " " + std::to_string(mode));
    }
    int set_port_flags(int npport, bool up) override
    {
        return note("set_port_flags " + std::to_string(npport) + (up ? " 4" : " 0"));
    }
    int sbplink(int up, int bport) override
    {
        return note("sbplink " + std::to_string(up) + " " + std::to_string(bport));
    }
    pid_t start_notify(int bport) override
    {
        note("notify " + std::to_string(bport));
        return child();
    }
    pid_t start_script(int bport, bool up) override
    {
        note("linkmonitor.tcl link " + std::to_string(bport) + (up ? " up" : " down"));
        return child();
    }
    bool finished(pid_t pid) override
    {
        return std::find(running.begin(), running.end(), pid) == running.end();
    }

    // Ends every child started so far.
    void end_children() { running.clear(); }
    // The calls made since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> r;
        r.swap(calls);
        return r;
    }

    int phy_requests = 0;

private:
    int note(const std::string &line)
    {
        calls.push_back(line);
        return 0;
    }
    pid_t child()
    {
        running.push_back(next_pid);
        return next_pid++;
    }
};

}  // namespace portwarden::test
