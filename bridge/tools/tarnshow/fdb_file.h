// The file a VLAN's forwarding entries are written to: /tmp/fdb_string<s>_<us>,
// named by the time of day of the run. The answer only names it and the
// reader takes it from there.
#pragma once

#include <ctime>
#include <string>
#include <sys/time.h>
#include <sys/types.h>

namespace tarnshow {

// How long a reader has to read the file: earlier files of this command
// older than this are removed by the next run.
constexpr time_t kFdbFileKeepSeconds = 10 * 60;

// Names tried after a clash before giving up, one microsecond apart.
constexpr int kFdbFileTries = 64;

// The name of the file of time `t`.
std::string fdb_file_name(const timeval &t);

// Creates the file of time `t` for writing: exclusively and never through a
// link, mode 0644. On a clash the next microsecond's name is tried.
// Answers the descriptor and sets `name`, or -1 with errno set.
int create_fdb_file(timeval t, std::string &name);

// Removes from /tmp the regular files of exactly this command's name form,
// owned by `uid`, last written more than kFdbFileKeepSeconds before `now`.
// Links are never followed. Answers how many were removed.
int sweep_fdb_files(time_t now, uid_t uid);

} // namespace tarnshow
