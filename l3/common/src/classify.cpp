// The local classify action of a vif's network, through the front end's
// classify script.
#include <cstring>

#include "l3/l3util.h"
#include "tarn/export.h"

// Runs the classify script with a fixed list of words to add or remove one network's action, and
// waits for it to end. Names that don't start with "vif" return 0 without a run, so callers need
// not filter them. Only the value 1 selects "high"; 0 and 2 both give "low". The profile level
// goes to the script on an add only, and a failed run logs the whole command and returns -1.
TARN_EXPORT int do_set_local_classify(int add, const char *ifname, const char *network, int priority,
                                      int profilePriority)
{
    if (strncmp(ifname, "vif", 3) != 0)
        return 0;
    const char *const level = priority == 1 ? "high" : "low";
    const char *const profile_level = profilePriority == 1 ? "high" : "low";
    const char *add_argv[] = {l3::kClassifyScript, "add", "action", "loc", level, network, "-", "-", "-",
                              "-", "-", "to", "profile", ifname, profile_level, nullptr};
    const char *remove_argv[] = {l3::kClassifyScript, "remove", "action", "loc", level, network, "-", "-",
                                 "-", "-", "-", "from", "profile", ifname, nullptr};
    const char *const *argv = add ? add_argv : remove_argv;
    if (l3::run(argv, true) == 0)
        return 0;
    char text[512];
    l3::command_text(argv, text, sizeof text);
    my_log(3, add ? "Can't add local classify to interface %s (%s)\n"
                  : "Can't remove local classify to interface %s (%s)\n",
           ifname, text);
    return -1;
}
