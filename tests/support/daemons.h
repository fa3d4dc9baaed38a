// What tests of daemons share: reading the files a program wrote, and
// stopping a daemon that a program of the build detached.
#pragma once

#include <string>
#include <sys/types.h>

namespace tarn::test {

// The whole file, empty when it cannot be read.
std::string read_file(const std::string &path);
bool exists(const std::string &path);
// Waits, in short steps and ten seconds at most, until the file holds
// `text`; false when it never does.
bool wait_for_text(const std::string &path, const std::string &text);

// Makes this process the reaper of the daemons that its children detach,
// so stop_daemon can collect their exit status. False where the system (an
// emulator) does not allow it; the sandbox's first process reaps them then.
bool adopt_daemons();

// Sends TERM to `pid` and waits, ten seconds at most, until it is gone.
// Answers its exit status when this process reaped it, -2 when it ended
// but another process reaps it, -1 when it did not end or died of a signal.
int stop_daemon(pid_t pid, bool reaper);

}  // namespace tarn::test
