// The device simulator for a test: the sandbox's private /dev, and the
// simulator daemon (platform/devsim, `devsimd`) of the build serving
// "/dev/wren/0", "/dev/ephy/0" and "/dev/mossenv" there until the object
// goes. Its state (devsim.h) starts at the drivers' defaults in a fresh
// sandbox; the `devsim` tool and the functions of devsim.h steer it.
//
//   tarn::test::DeviceSimulator sim;
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   devsim_set_phy(1, DEVSIM_PHY_LINK_UP | DEVSIM_PHY_1000M | DEVSIM_PHY_FULL);
//
// A test that uses it links `devsim` (for devsim.h) and depends on the
// daemon and the tool: add_dependencies(<test> devsimd devsim_tool).
#pragma once

#include <string>
#include <sys/types.h>

namespace tarn::test {

class DeviceSimulator {
public:
    DeviceSimulator();
    // Stops the daemon (TERM); its sockets go with it.
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

} // namespace tarn::test
