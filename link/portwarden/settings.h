// The settings of portwarden, taken from its command line:
//
//   portwarden [-f <dir>] [-d <level>] [-i <1-20>] [-b] [-s] [-u <0-100>]
//
// Options come first; the first word not beginning with "-" ends them.
#pragma once

#include "tarn/daemon.h"

#include <cstdio>

namespace portwarden {

struct Settings {
    int interval_ms = 500;             // -i n: n x 100 ms
    int debug = 0;                     // -d: notes above 2, NP notes above 1
    bool background = false;           // -b
    bool init_table = false;           // -s: initialise the link table
    int hold_polls = 0;                // -u: polls a link-up waits for
    const char *pid_dir = "/var/run";  // -f
    char pid_path[tarn::daemon::PidFile::kPathMax + 1] = {};  // "<dir>/portwarden.pid"
};

// Reads the options into `s`; false when the usage text is due: an unknown
// option, a missing value, -i outside 1-20, -u outside 0-100, a -f value
// beginning with "-" or one too long for the pid file's path.
bool parse_settings(int argc, char *const *argv, Settings &s);

// The usage text, with the program's name without its directory.
void print_usage(std::FILE *to, const char *argv0);

}  // namespace portwarden
