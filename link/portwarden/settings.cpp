// The command line of portwarden.
#include "settings.h"

#include <climits>
#include <cstring>

namespace portwarden {

namespace {

// Turns the command line into a Settings and prints the usage text. The two numbers with a range
// check are read into locals that start at kUnset, so an option that was not given leaves the
// default in place; kUnset lies outside both accepted ranges.
constexpr int kUnset = INT_MIN;

}  // namespace

bool parse_settings(int argc, char *const *argv, Settings &s)
{
    using namespace tarn::daemon;
    int interval = kUnset;
    int hold = kUnset;
    const char *dir = nullptr;
    const Option options[] = {
        text('f', dir),        number('d', s.debug),   number('i', interval),
        flag('b', s.background), flag('s', s.init_table), number('u', hold),
    };
    if (parse_options(argc, argv, options) < 0)
        return false;
    if (interval != kUnset) {
        if (interval < 1 || interval > 20)
            return false;
        // The option counts tenths of a second: -i 3 gives 300 ms.
        s.interval_ms = interval * 100;
    }
    if (hold != kUnset) {
        if (hold < 0 || hold > 100)
            return false;
        s.hold_polls = hold;
    }
    if (dir) {
        if (dir[0] == '-')
            return false;
        s.pid_dir = dir;
    }
    // snprintf returns the length the whole path needs, so a result that reaches the buffer size
    // means the path was cut, and the settings are refused.
    const int n = std::snprintf(s.pid_path, sizeof s.pid_path, "%s/portwarden.pid", s.pid_dir);
    return n > 0 && static_cast<std::size_t>(n) < sizeof s.pid_path;
}

void print_usage(std::FILE *to, const char *argv0)
{
    const char *slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
    const char *name = slash ? slash + 1 : argv0 ? argv0 : "portwarden";
    std::fprintf(to,
                 "Usage: %s [options] \n"
                 " Option:\n"
                 "   -i [1-20]      poll time (x100msec)\n"
                 "   -d [0-3]       debug level\n"
                 "   -b             background (daemon)\n"
                 "   -s             init use shared memory when startup\n"
                 "   -u [0-100]     link up hold (polls)\n",
                 name);
}

}  // namespace portwarden
