// The system log as these tests read it. A datagram socket holds only 10
// messages unread by default, and syslog() waits while it is full, so a
// daemon logging its debug notes would stall while a test waits for
// something else. The sink's socket is made to hold many more (the setting
// belongs to the sandbox's own network namespace and counts for sockets
// made after it).
#pragma once

#include "support/syslog_sink.h"

#include <cstdio>

namespace portwarden::test {

struct RoomyLogSockets {
    RoomyLogSockets()
    {
        if (FILE *f = std::fopen("/proc/sys/net/unix/max_dgram_qlen", "w")) {
            std::fputs("4096\n", f);
            std::fclose(f);
        }
    }
};

struct Sink : RoomyLogSockets, tarn::test::SyslogSink {};

}  // namespace portwarden::test
