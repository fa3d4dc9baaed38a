#include "support/device_sim.h"

#include <cstdlib>

#include "support/daemons.h"
#include "support/private_dev.h"
#include "support/program.h"

namespace tarn::test {

namespace {
constexpr const char *kPidFile = "/var/run/devsimd.pid";
}

DeviceSimulator::DeviceSimulator()
{
    if (!private_dev(error_))
        return;
    // The daemon binds its sockets before it detaches, and its pid file is
    // written when the start returns.
    const Result r = run_program("devsimd", {"-p", kPidFile});
    if (r.status != 0) {
        error_ = "devsimd did not start: " + r.err;
        return;
    }
    const pid_t pid = static_cast<pid_t>(std::atoi(read_file(kPidFile).c_str()));
    if (pid <= 0 || !exists("/dev/wren/0") || !exists("/dev/ephy/0") || !exists("/dev/mossenv")) {
        error_ = "devsimd serves no devices";
        return;
    }
    pid_ = pid;
}

DeviceSimulator::~DeviceSimulator()
{
    if (pid_ > 0)
        stop_daemon(pid_, false);
}

} // namespace tarn::test
