// sntpadm: the control command of the SNTP service.
//
// It keeps the configuration in the SNTP state record, starts and stops the
// background sntpclockd, resolves the server name for it, and shows the
// configuration and the last result as XML (or as text with `debug`).
// Failures are answered through pr_errmsg with the table below; every run
// exits with status 0.
#include "ipv4.h"
#include "ntptime.h"

#include "errtext.h"
#include "gatelock.h"
#include "sntpstore.h"
#include "tarn/daemon.h"
#include "tarn/numread.h"
#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// main fills this in before any command runs; lock, unlock and release_quietly all use it.
int sntpstore_semid = -1;

ERRTEXT_TABLE = {
    {100, "The command parameter is wrong."},
    {101, "open_sntpStore(%s)"},
    {102, "Poll time range 60-1800[sec]."},
    {103, "Semaphre write lock error (%s)."},
    {104, "Semaphre write unlock error (%s)."},
    {105, "Semaphre read lock error (%s)."},
    {106, "Semaphre read unlock error (%s)."},
    {107, "close_sntpStore(%s)"},
    {108, "Semaphre open error (%s)."},
    {109, "create_sntpStore(%s)"},
    {110, "Destroy_sntpStore(%s)"},
    {111, "%s%s cannot modify while enabled."},
    {112, "illegal option: [%s]"},
    {113, "Server name too long."},
    {114, "%s%s cannot set because %s unknown host."},
    {115, "\"%s\" is bad ip address"},
    {116, "%s%s already enable."},
    {117, "%s%s cannot enable because server is not set."},
    {118, "It failed in the start of the sntpclockd demon."},
    {119, "Cannot destroy server, sntp is enable."},
    {120, "%s%s already disable."},
};

namespace {

// Entries of the message table.
enum Error {
    // Each value is a row's position in the table above, so a row added in the middle shifts the
    // ones after it. kBadAddress is 15 and picks row 115; position 14 has no name here, hence the
    // gap.
    kBadParameter = 0,
    kOpenStore = 1,
    kPollRange = 2,
    kWriteLock = 3,
    kWriteUnlock = 4,
    kReadLock = 5,
    kReadUnlock = 6,
    kCloseStore = 7,
    kSemOpen = 8,
    kCreateStore = 9,
    kDestroyStore = 10,
    kModifyEnabled = 11,
    kIllegalOption = 12,
    kNameTooLong = 13,
    kBadAddress = 15,
    kAlreadyEnabled = 16,
    kNoServer = 17,
    kStartFailed = 18,
    kDestroyEnabled = 19,
    kAlreadyDisabled = 20,
};

constexpr const char *kPidFile = "/var/run/sntpclockd.pid";
constexpr const char *kDaemon = "/usr/kelp/bin/sntpclockd";
constexpr const char *kService = "sntp";
constexpr int kDefaultPoll = 600;
constexpr int kPollMin = 60;
constexpr int kPollMax = 1800;
// One byte of the record's field is kept for the terminator.
constexpr size_t kNameMax = SNTPSTORE_NAME_SIZE - 1;

// main replaces this with the last part of argv[0]; the usage text and the config command lines
// begin with it.
const char *g_prog = "sntpadm";

// The record and the lock this run holds on it.
enum class Held { kNone, kRead, kWrite };
// These two say what a failing run still has to let go of. They must change together with the real
// lock and record, or release_quietly unlocks or closes the wrong thing.
sntp_store_t *g_rec = nullptr;
Held g_held = Held::kNone;

// Lets go of the lock and the record, errors ignored (the run is failing).
void release_quietly()
{
    // The lock goes first, then the record. Both globals are cleared, so a second call would do
    // nothing.
    if (g_held == Held::kRead)
        sem_rd_unlock(sntpstore_semid);
    else if (g_held == Held::kWrite)
        sem_wt_unlock(sntpstore_semid);
    g_held = Held::kNone;
    if (g_rec != nullptr)
        close_sntpStore(g_rec);
    g_rec = nullptr;
}

template <typename... Args> [[noreturn]] void fail(Error e, Args... args)
{
    // The message is printed before the release because its arguments may rest on errno text or on
    // the record.
    pr_errmsg(static_cast<int>(e), args...);
    release_quietly();
    std::exit(0);
}

[[noreturn]] void fail_errno(Error e)
{
    // strerror is evaluated before fail runs, so the calls made during the release cannot change
    // the reason shown.
    fail(e, std::strerror(errno));
}

void open_store(int mode)
{
    // Commands that change the record pass 1 and those that only read it pass 0.
    g_rec = open_sntpStore(mode);
    if (g_rec == nullptr)
        fail_errno(kOpenStore);
}

void lock(Held how)
{
    bool write = how == Held::kWrite;
    if ((write ? sem_wt_lock : sem_rd_lock)(sntpstore_semid) != 0)
        fail_errno(write ? kWriteLock : kReadLock);
    // Noted only after the lock is taken: when taking it fails, fail must not release a lock this
    // run never got.
    g_held = how;
}

void unlock()
{
    // The kind of lock held picks the matching release, so callers need not name it. Calling this
    // with no lock held would release a read lock.
    bool write = g_held == Held::kWrite;
    if ((write ? sem_wt_unlock : sem_rd_unlock)(sntpstore_semid) != 0)
        fail_errno(write ? kWriteUnlock : kReadUnlock);
    g_held = Held::kNone;
}

// Closes the record after the work is done.
void close_store()
{
    if (g_held != Held::kNone)
        unlock();
    // g_rec is cleared before the close, so that a failed close does not make fail close the same
    // record again.
    sntp_store_t *rec = g_rec;
    g_rec = nullptr;
    if (close_sntpStore(rec) != 0)
        fail_errno(kCloseStore);
}

void answer_ok()
{
    tarn::xml::Writer w(stdout, {2, 0});
    tarn::xml::answer_ok(w);
}

// The answers' lines are indented by irregular amounts, so each line
// element goes through a writer of its own, `indent` blanks deep; its text
// and attribute are escaped there.
tarn::xml::Writer &open_line(tarn::xml::Writer &w, const char *name, const char *type)
{
    w.start(name);
    if (type != nullptr)
        w.attribute("type", type);
    // Returned so that line can chain the text and the end tag onto it.
    return w;
}

void line(unsigned indent, const char *name, const char *type, std::string_view text)
{
    tarn::xml::Writer w(stdout, {1, indent});
    open_line(w, name, type).text(text).end();
}

// The attribute lets the compiler check the values against the format: argument 4 is the format
// and 5 the first value.
void linef(unsigned indent, const char *name, const char *type, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void linef(unsigned indent, const char *name, const char *type, const char *format, ...)
{
    // Meant for numbers; a longer text would be cut to 63 characters.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    line(indent, name, type, text);
}

// Ends a command that has no more to print.
[[noreturn]] void done()
{
    // A command that has already closed its record, such as destroy, goes straight to the answer.
    // Otherwise the lock and record are released first, and a failure there is reported in place
    // of OK.
    if (g_rec != nullptr)
        close_store();
    answer_ok();
    std::exit(0);
}

// The daemon's pid when it runs: its pid file names it and it still holds
// the file's lock (tarn/daemon.h), so a pid that another process got after
// the daemon died never counts. A file that names no running daemon is
// removed.
pid_t running_daemon()
{
    return tarn::daemon::Running(kPidFile, true).pid();
}

uint32_t get(const sntp_be32_t &w) { return sntp_get32(&w); }

bool enabled_and_running()
{
    // The recorded status alone is not enough, since a daemon that died leaves it at 1. In that
    // case enable, unset and destroy go ahead and show reports disable. The record must be open.
    return get(g_rec->status) == 1 && running_daemon() != 0;
}

// Returned by value, so several addresses can be in use at once. A .text taken from a temporary
// lasts only to the end of that statement.
struct Dotted {
    char text[INET_ADDRSTRLEN];
};

Dotted dotted(uint32_t addr)
{
    Dotted d;
    struct in_addr a;
    a.s_addr = htonl(addr);
    inet_ntop(AF_INET, &a, d.text, sizeof d.text);
    return d;
}

// The record's server name, cut to its size.
struct Name {
    char text[SNTPSTORE_NAME_SIZE];
};

Name server_name(const sntp_store_t &rec)
{
    Name n;
    // Copies a fixed length and adds the terminator itself, so a record field without one is not
    // read past its end.
    std::memcpy(n.text, rec.server_name, kNameMax);
    n.text[kNameMax] = '\0';
    return n;
}

struct Stamp {
    char text[40];
};

// A record time as local time ("%04d/%02d/%02d %02d:%02d:%02d"), false
// when it cannot be converted.
bool local_time(uint32_t secs, Stamp *s)
{
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr)
        return false;
    std::snprintf(s->text, sizeof s->text, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return true;
}

// ---- commands --------------------------------------------------------------

using Handler = void (*)(int argc, char **argv);

void cmd_create(int argc, char **)
{
    if (argc != 0)
        fail(kBadParameter);
    // Needs no open record or lock; main has already made the semaphore for this command.
    if (create_sntpStore() != 0)
        fail_errno(kCreateStore);
    done();
}

void cmd_destroy(int, char **)
{
    open_store(1);
    lock(Held::kWrite);
    if (enabled_and_running())
        fail(kDestroyEnabled);
    sntp_store_t *rec = g_rec;
    // The record is closed before the store is destroyed, with the write lock still held so that
    // no other run gets in between. With g_rec cleared, a failed destroy only has to give back the
    // lock.
    g_rec = nullptr;
    close_sntpStore(rec);
    if (Destroy_sntpStore() != 0)
        fail_errno(kDestroyStore);
    unlock();
    done();
}

// Runs the daemon with `mode` ("-s" or "-b") and the record's settings, and
// waits for the command to end. Its exit status, or -1.
int run_daemon(const char *mode, const sntp_store_t &rec)
{
    char poll[16], debug[16];
    Dotted source = dotted(get(rec.source_addr));
    Dotted server = dotted(get(rec.server));
    Name name = server_name(rec);

    // At most nine entries are filled, three option pairs, the program name, the mode and the
    // server, with the closing null as the tenth.
    const char *args[12];
    int n = 0;
    args[n++] = "sntpclockd";
    args[n++] = mode;
    // Settings at their default are left off: a poll time of 600, source address 0 and debug level
    // 0 add no option.
    if (get(rec.polltime) != kDefaultPoll) {
        std::snprintf(poll, sizeof poll, "%d", static_cast<int>(get(rec.polltime)));
        args[n++] = "-w";
        args[n++] = poll;
    }
    if (get(rec.source_addr) != 0) {
        args[n++] = "-S";
        args[n++] = source.text;
    }
    if (get(rec.debug) != 0) {
        std::snprintf(debug, sizeof debug, "%d", static_cast<int>(get(rec.debug)));
        args[n++] = "-d";
        args[n++] = debug;
    }
    // The name wins over the address when both are recorded, so the daemon is handed the name
    // itself.
    args[n++] = name.text[0] != '\0' ? name.text : server.text;
    args[n] = nullptr;

    // Text still buffered at the fork would exist in both processes and might be printed twice.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        execv(kDaemon, const_cast<char *const *>(args));
        // _exit skips the parent's exit handlers and buffers in the child. The parent sees 127 as
        // a failed start.
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait; only another error gives up on the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void cmd_enable(int argc, char **argv)
{
    bool settime = false;
    if (argc == 1 && std::strcmp(argv[0], "settime") == 0)
        settime = true;
    else if (argc != 0)
        fail(kBadParameter);
    open_store(1);
    lock(Held::kWrite);
    if (enabled_and_running())
        fail(kAlreadyEnabled, kService, "");
    // Either a name or an address is enough.
    if (g_rec->server_name[0] == '\0' && get(g_rec->server) == 0)
        fail(kNoServer, kService, "");
    // The daemon takes the lock itself: it is not held while it starts.
    sntp_store_t settings = *g_rec;
    unlock();
    // The one-time set runs to its end before the background daemon starts. Its exit status is not
    // looked at, so enabling goes on when it fails.
    if (settime)
        run_daemon("-s", settings);
    if (run_daemon("-b", settings) != 0)
        fail(kStartFailed);
    // The status becomes 1 only after the daemon's start has returned 0, so a failed start leaves
    // the record as it was.
    lock(Held::kWrite);
    sntp_put32(&g_rec->status, 1);
    done();
}

void cmd_disable(int argc, char **)
{
    if (argc != 0)
        fail(kBadParameter);
    open_store(1);
    lock(Held::kWrite);
    // Looks at the status alone, so a service whose daemon has died can still be disabled.
    if (get(g_rec->status) == 0)
        fail(kAlreadyDisabled, kService, "");
    // The recorded pid is signalled only while it is still the daemon's: a
    // pid left from a daemon that died may now be another program's.
    auto pid = static_cast<pid_t>(get(g_rec->daemon_pid));
    // One object serves for both the comparison and the signal, so the signal goes to the process
    // that was compared.
    tarn::daemon::Running daemon(kPidFile, true);
    if (pid > 0 && daemon.pid() == pid)
        daemon.signal(SIGTERM);
    // Cleared whether or not a signal was sent, which also tidies the record after a dead daemon.
    sntp_put32(&g_rec->daemon_pid, 0);
    sntp_put32(&g_rec->status, 0);
    done();
}

void set_server(const char *value)
{
    // Checked before the strcpy below, which has no limit of its own.
    if (std::strlen(value) > kNameMax)
        fail(kNameTooLong);
    uint32_t addr = 0;
    bool is_addr = sntp::parse_ipv4(value, &addr);
    open_store(1);
    lock(Held::kWrite);
    std::memset(g_rec->server_name, 0, sizeof g_rec->server_name);
    if (!is_addr)
        std::strcpy(g_rec->server_name, value);
    sntp_put32(&g_rec->server, addr);
}

void cmd_set(int argc, char **argv)
{
    if (argc < 2)
        fail(kBadParameter);
    // Values are checked before the record is opened, so a bad one leaves the record untouched and
    // takes no lock.
    std::string_view what = argv[0];
    const char *value = argv[1];
    if (what == "server") {
        set_server(value);
        done();
    }
    if (what == "srcaddr") {
        // Stays 0 for "auto", which the other commands read as no fixed source address.
        uint32_t addr = 0;
        if (std::strcmp(value, "specify") == 0) {
            if (argc < 3)
                fail(kBadParameter);
            if (!sntp::parse_ipv4(argv[2], &addr))
                fail(kBadAddress, argv[2]);
        } else if (std::strcmp(value, "auto") != 0) {
            fail(kBadParameter);
        }
        open_store(1);
        lock(Held::kWrite);
        sntp_put32(&g_rec->source_addr, addr);
        done();
    }
    // The three numeric settings differ only in the member they write, so one path serves them
    // all.
    sntp_be32_t sntp_store_t::*field = nullptr;
    if (what == "poll")
        field = &sntp_store_t::polltime;
    else if (what == "rxtout")
        field = &sntp_store_t::rxtout;
    else if (what == "debug")
        field = &sntp_store_t::debug;
    else
        fail(kBadParameter);
    auto number = tarn::read_dec(value);
    if (!number)
        fail(kBadParameter);
    // Both ends are allowed: 60 and 1800 pass, 59 and 1801 do not.
    if (field == &sntp_store_t::polltime && (*number < kPollMin || *number > kPollMax))
        fail(kPollRange);
    open_store(1);
    lock(Held::kWrite);
    sntp_put32(&(g_rec->*field), static_cast<uint32_t>(*number));
    done();
}

void cmd_unset(int argc, char **argv)
{
    if (argc < 1 || std::strcmp(argv[0], "server") != 0)
        fail(kBadParameter);
    open_store(1);
    lock(Held::kWrite);
    // Checked under the write lock, so the status cannot change before the server is cleared.
    if (enabled_and_running())
        fail(kModifyEnabled, kService, "");
    std::memset(g_rec->server_name, 0, sizeof g_rec->server_name);
    sntp_put32(&g_rec->server, 0);
    done();
}

void cmd_gethostbyname(int, char **)
{
    open_store(1);
    lock(Held::kRead);
    Name name = server_name(*g_rec);
    unlock();
    // With no name there is nothing to look up: the recorded address stays and the answer is still
    // OK.
    if (name.text[0] == '\0')
        done();
    // The look-up runs without the lock, so the daemon is never held up.
    uint32_t addr = sntp::lookup_ipv4(name.text);
    lock(Held::kWrite);
    // A failed look-up gives 0, which replaces the address recorded earlier.
    sntp_put32(&g_rec->server, addr);
    done();
}

// One "   <command>...</command>" line of a config answer; every piece is
// escaped, the server name being outside text.
void command_line(std::string_view a, std::string_view b = {})
{
    tarn::xml::Writer w(stdout, {1, 3});
    w.start("command").text(g_prog).text(a);
    if (!b.empty())
        w.text(b);
    w.end();
}

void cmd_config(int argc, char **argv)
{
    if (argc < 1)
        fail(kBadParameter);
    // "create" prints the commands that rebuild the settings, "enable" the one that starts the
    // service again.
    bool create = std::strcmp(argv[0], "create") == 0;
    if (!create && std::strcmp(argv[0], "enable") != 0)
        fail(kBadParameter);
    open_store(0);
    lock(Held::kRead);
    const sntp_store_t &r = *g_rec;
    std::fputs("<response>\n", stdout);
    if (create) {
        Name name = server_name(r);
        std::fputs("  <config>\n", stdout);
        command_line(" create");
        // Only one server line is printed, and the name comes first because its address can be
        // looked up again.
        if (name.text[0] != '\0')
            command_line(" set server ", name.text);
        else if (get(r.server) != 0)
            command_line(" set server ", dotted(get(r.server)).text);
        if (get(r.source_addr) != 0)
            command_line(" set srcaddr specify ", dotted(get(r.source_addr)).text);
        if (get(r.polltime) != kDefaultPoll) {
            char poll[16];
            std::snprintf(poll, sizeof poll, "%d", static_cast<int>(get(r.polltime)));
            command_line(" set poll ", poll);
        }
        std::fputs("  </config>\n", stdout);
    } else if (get(r.status) == 1) {
        std::fputs("  <config>\n", stdout);
        command_line(" enable");
        std::fputs("  </config>\n", stdout);
    }
    // r refers into the record and must not be used after this.
    close_store();
    std::fputs("  <result>OK</result>\n</response>\n", stdout);
    std::exit(0);
}

void show_time_block(const char *tag, const sntp_be_time_t &t)
{
    Stamp s;
    // The tag is printed unescaped, so it has to be a fixed name and never outside text.
    std::printf("     <%s>\n", tag);
    line(8, "time", "time", local_time(get(t.sec), &s) ? s.text : "-");
    linef(8, "usec", "integer", "%ld", static_cast<long>(get(t.usec)));
    std::printf("     </%s>\n", tag);
}

void cmd_show(int argc, char **argv)
{
    bool detail = argc == 1 && std::strcmp(argv[0], "detail") == 0;
    if (argc > 1 || (argc == 1 && !detail))
        fail(kBadParameter);
    open_store(0);
    lock(Held::kRead);
    const sntp_store_t &r = *g_rec;
    Name name = server_name(r);

    std::fputs("<response>\n  <data>\n   <sntpconf>\n", stdout);
    line(5, "status", "string", enabled_and_running() ? "enable" : "disable");
    line(5, "server", "ipaddr", dotted(get(r.server)).text);
    line(5, "server_name", "string", name.text);
    if (get(r.source_addr) != 0)
        line(5, "source_addr", "ipaddr", dotted(get(r.source_addr)).text);
    else
        line(5, "source_addr", "string", "auto");

    Stamp access;
    // A time of 0 means no access is recorded; the result then shows "-" as well, since its 0
    // would otherwise read as "ok".
    if (get(r.last_access_time) != 0 && local_time(get(r.last_access_time), &access)) {
        line(5, "last_access_time", "time", access.text);
        int result = static_cast<int>(get(r.access_result));
        const char *text = result == 0 ? "ok" : sntp::result_text(result);
        // Codes that result_text does not know are shown as "ng".
        line(5, "access_result", "string", text != nullptr ? text : "ng");
    } else {
        line(5, "last_access_time", "string", "-");
        line(5, "access_result", "string", "-");
    }
    if (get(r.last_ntp_time.sec) != 0 && get(r.last_local_time.sec) != 0) {
        show_time_block("last_ntp_time", r.last_ntp_time);
        show_time_block("last_local_time", r.last_local_time);
        // Unsigned seconds, so the difference holds past January 2038 too.
        double diff = static_cast<double>(static_cast<int64_t>(get(r.last_ntp_time.sec)) -
                                          static_cast<int64_t>(get(r.last_local_time.sec))) +
                      static_cast<double>(static_cast<int64_t>(get(r.last_ntp_time.usec)) -
                                          static_cast<int64_t>(get(r.last_local_time.usec))) /
                          1000000.0;
        // Server minus local, so a positive value means the local clock was behind: 100.25 against
        // 99.75 gives 1 - 0.5 = 0.5.
        linef(5, "last_diff_time", "double", "%lf", diff);
    }
    linef(5, "polltime", "int", "%d", static_cast<int>(get(r.polltime)));
    if (detail) {
        linef(5, "rxtout", "int", "%d", static_cast<int>(get(r.rxtout)));
        linef(5, "debug", "int", "%d", static_cast<int>(get(r.debug)));
    }
    close_store();
    std::fputs("   </sntpconf>\n  </data>\n  <result>OK</result>\n</response>\n", stdout);
    std::exit(0);
}

// "%04d/%02d/%02d %02d:%02d:%02d[.%06u]" for the debug text.
const char *debug_time(uint32_t secs, const uint32_t *usec, Stamp *s)
{
    // The result is either a fixed text or s->text, so it holds only until s is used again.
    if (secs == 0)
        return "----/--/-- --:--:--.------";
    if (!local_time(secs, s))
        return "localtime error";
    if (usec != nullptr) {
        size_t len = std::strlen(s->text);
        // The date takes 19 of the 40 bytes, which leaves room for the point and even a ten-digit
        // number.
        std::snprintf(s->text + len, sizeof s->text - len, ".%06u", *usec);
    }
    return s->text;
}

void cmd_debug(int, char **)
{
    open_store(0);
    lock(Held::kRead);
    const sntp_store_t &r = *g_rec;
    pid_t pid = running_daemon();
    std::printf("sntpclockd process   : pid = %d %s\n", static_cast<int>(pid),
                pid != 0 ? "exist" : "none");
    std::printf("status          : %s (%d)\n", get(r.status) == 1 ? "enable" : "disable",
                static_cast<int>(get(r.status)));
    std::printf("server ipaddr   : %s (0x%08x)\n", dotted(get(r.server)).text, get(r.server));
    std::printf("server name     : %s\n", server_name(r).text);
    std::printf("polltime        : %4d [sec]\n", static_cast<int>(get(r.polltime)));
    std::printf("rxtout          : %4d [sec]\n", static_cast<int>(get(r.rxtout)));
    // Shared by the three time lines below; each printf uses it once, so no text is overwritten
    // before it is printed.
    Stamp s;
    std::printf("Last_Access_Time: %s (%u)\n", debug_time(get(r.last_access_time), nullptr, &s),
                get(r.last_access_time));
    std::printf("Access_Result   : %d\n", static_cast<int>(get(r.access_result)));
    uint32_t usec = get(r.last_ntp_time.usec);
    std::printf("Last_NTP_Time   : %s (%u.%06u)\n", debug_time(get(r.last_ntp_time.sec), &usec, &s),
                get(r.last_ntp_time.sec), usec);
    usec = get(r.last_local_time.usec);
    std::printf("Last_Local_Time : %s (%u.%06u)\n",
                debug_time(get(r.last_local_time.sec), &usec, &s), get(r.last_local_time.sec), usec);
    std::printf("source ipaddr   : %s (0x%08x)\n", dotted(get(r.source_addr)).text,
                get(r.source_addr));
    std::printf("debug level     : %4d\n", static_cast<int>(get(r.debug)));
    close_store();
    // Leaves without done(), as this output is plain text and takes no XML answer.
    std::exit(0);
}

void usage(const char *full)
{
    static const char *const kForms[] = {
        " create                                Create SNTP\n",
        " set server ipaddr                     Set Server Name\n",
        " set srcaddr [auto | specify ipaddr]   Set Source addr\n",
        " set poll time                         Set Polling Time Value\n",
        " set rxtout time                       Set Recieve Timeout Value\n",
        " unset server                          Unset Sever Name\n",
        " gethostbyname                         get Server addr from Server name\n",
        " enable                                Enable SNTP\n",
        " enable settime                        Enale SNTP settime mode\n",
        " disable                               Disable SNTP\n",
        " destroy                               Destroy SNTP\n",
        " config create                         Set Config Command Output\n",
        " config enable                         Enable Config Command Output\n",
        " show [detail]                         Show SNTP\n",
        " help                                  Help SNTP\n",
    };
    std::fprintf(stderr, "%s version %s\n", full, "1.0");
    std::fprintf(stderr, "Usage:%s\n", g_prog);
    for (const char *form : kForms)
        std::fprintf(stderr, "%s%s", g_prog, form);
}

struct Command {
    const char *word;
    Handler run;
};

// main compares whole words in this order. "help" is missing because main handles it itself.
constexpr Command kCommands[] = {
    {"create", cmd_create},   {"destroy", cmd_destroy},
    {"set", cmd_set},         {"unset", cmd_unset},
    {"gethostbyname", cmd_gethostbyname},
    {"enable", cmd_enable},   {"disable", cmd_disable},
    {"config", cmd_config},   {"show", cmd_show},
    {"debug", cmd_debug},
};

}  // namespace

// Opens the semaphore, then finds the command word and hands over to its handler. The semaphore
// comes first, so even help ends with kSemOpen when it cannot be had. Failures leave through fail,
// which does not return.
int main(int argc, char **argv)
{
    const char *full = argc > 0 ? argv[0] : "sntpadm";
    const char *slash = std::strrchr(full, '/');
    g_prog = slash != nullptr ? slash + 1 : full;

    // Creating the store also makes its lock afresh when another user made
    // one first; every other command refuses such a lock.
    const bool creating = argc >= 2 && std::strcmp(argv[1], "create") == 0;
    sntpstore_semid = creating ? gatelock_sem_create(SNTPSTORE_SEM_KEY) : sem_open(SNTPSTORE_SEM_KEY);
    if (sntpstore_semid < 0)
        fail_errno(kSemOpen);
    if (argc < 2)
        fail(kBadParameter);
    if (std::strcmp(argv[1], "help") == 0) {
        usage(full);
        return 0;
    }
    for (const Command &c : kCommands)
        if (std::strcmp(argv[1], c.word) == 0) {
            // Handlers see only what follows the command word: "set poll 120" arrives as argc 2
            // with "poll" and "120".
            c.run(argc - 2, argv + 2);
            // The handlers end the program themselves; this covers one that returns.
            done();
        }
    fail(kIllegalOption, argv[1]);
}
