// What portwarden writes to the system log (ident "ether"): link changes at
// local4.warning always; debug notes at local5.emerg, most only above debug
// level 2, the NP notes above 1. Start-up failures that end the daemon, and
// start-up warnings, are written whatever the level, so that a daemon that
// does not start says why: among the debug notes above level 2, else at
// local4.err (failures) or local4.warning (warnings), never as an
// emergency that the system log would broadcast.
#pragma once

namespace portwarden {

void set_debug_level(int level);
int debug_level();

void note_link(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note_np(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace portwarden
