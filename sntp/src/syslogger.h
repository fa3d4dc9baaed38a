// System log lines of sntpclockd, facility local5.
//
// Lines go to the system log. When the environment names a datagram socket
// in TARN_SYSLOG_PATH, they go there instead, as "<PRI>ident[pid]: text"
// (the form the system log daemon receives), so a test can collect them.
#pragma once

#include <syslog.h>

namespace sntp::syslogger {

void open(const char *ident);
void write(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sntp::syslogger
