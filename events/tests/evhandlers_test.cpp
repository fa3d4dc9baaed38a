// libevhandlers in a Tcl interpreter of the test's own: the shared routines,
// every handler's registration, results and trace lines. The front end's
// procedures are the test's recording fakes; scripts and programs the
// handlers run from fixed paths are put there inside the sandbox.

#include "evhandlers.h"
#include "eventwire.h"
#include "support/program.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Default log path of each Context and the link between handlers and assertions: a test builds a
// Context and a record, calls a handler, then compares its return value, the words the fake
// procedures received and the lines found here. The log is appended to, so a test that compares
// the whole file must start without one; the fixture and traces() remove it, and tests without the
// fixture unlink it themselves.
const std::string kTrace = "/tmp/evh-trace.log";

// A file that cannot be opened reads as "", the same as an empty one, so comparing with "" also
// covers a trace file that was never created.
std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates the missing parent folders, replaces the content and then sets the mode. Results of
// mkdir are ignored because the folders often exist already; path must contain a slash.
void write_file(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    std::string partial;
    // Starting at 1 skips the root slash. For "/a/b/f", dir is "/a/b": i = 2 makes "/a", and i =
    // 4, the end of dir, makes "/a/b".
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            mkdir(dir.substr(0, i).c_str(), 0755);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes and before a handler runs the file as a program.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Set explicitly because the mode of a newly created file is cut down by the umask; the
    // programs the handlers execute need their 0755 exactly.
    chmod(path.c_str(), mode);
}

// A context as the daemon lays it out: interpreter, flags, then the path.
class Context {
public:
    // The path is stored behind the fixed fields in the same block, so the block is sized for the
    // structure plus the text and its NUL. The interpreter is only borrowed, and may be null for
    // tests of the paths without Tcl.
    Context(Tcl_Interp *interp, uint16_t flags, const std::string &path = kTrace)
        : mem_(sizeof(HandlerContext) + path.size() + 1)
    {
        auto *c = get();
        c->interp = reinterpret_cast<struct Tcl_Interp *>(interp);
        c->flags = flags;
        // The extra byte copies the terminator, so an empty path becomes a single NUL, which
        // stands for "no file".
        std::memcpy(c->logPath, path.c_str(), path.size() + 1);
    }
    // The pointer leads into mem_ and holds only while this Context lives. A temporary Context
    // passed straight to a handler lasts until that call's full expression ends.
    HandlerContext *get() { return reinterpret_cast<HandlerContext *>(mem_.data()); }
    operator const HandlerContext *() { return get(); }

private:
    std::vector<char> mem_;
};

// A record as libeventpost builds it.
struct Rec {
    // Zeroed at the start, so a field that a test does not set reads as 0 and a short name copied
    // in is already terminated.
    EventRecord r{};
    Rec(uint16_t evID, uint16_t dataID) { r.evID = evID, r.dataID = dataID; }
    // Offsets count from the start of the record, not of its data, and the value is stored in host
    // byte order. memcpy avoids any alignment demand on off; the caller must keep off + 4 inside
    // the record.
    Rec &u32(size_t off, uint32_t v) { std::memcpy(reinterpret_cast<char *>(&r) + off, &v, 4); return *this; }
    Rec &u16(size_t off, uint16_t v) { std::memcpy(reinterpret_cast<char *>(&r) + off, &v, 2); return *this; }
    // Adds no NUL. A short name ends at the zeros already there, while one that fills its field
    // reaches the handler unterminated, which the rows with the longest names rely on.
    Rec &bytes(size_t off, const std::string &s) { std::memcpy(reinterpret_cast<char *>(&r) + off, s.data(), s.size()); return *this; }
    // Lets a test write &Rec(...) on a temporary and get the wire record instead of a Rec pointer.
    // The result is valid until the end of the full expression, long enough for one handler call.
    const EventRecord *operator&() const { return &r; }
};

// Gives each test a fresh interpreter with recording fakes, so variables, sourced scripts and
// recorded calls do not carry over between tests. Files on disk do carry over, apart from the
// trace file removed in SetUp.
class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink(kTrace.c_str());
        interp_ = Tcl_CreateInterp();
        // The front end's procedures: each call is kept, and answers what
        // the test sets.
        eval("set ::calls {}; set ::answer 0\n"
             "proc Send_snmptrap {args} { lappend ::calls $args; if {$::answer eq \"ERR\"} { error boom }; return $::answer }\n"
             "proc Tcl_Perfmonctl {args} { lappend ::calls $args; if {$::answer eq \"ERR\"} { error boom }; return $::answer }");
    }
    void TearDown() override { Tcl_DeleteInterp(interp_); }

    // Runs a script that is expected to succeed; a Tcl error fails the test but does not stop it,
    // and the error text is returned. The result is copied before the reset, which would otherwise
    // invalidate it, and the reset keeps the helper's own result out of later checks that a
    // handler left the interpreter's result empty.
    std::string eval(const std::string &script)
    {
        EXPECT_EQ(Tcl_Eval(interp_, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp_);
        std::string r = Tcl_GetStringResult(interp_);
        Tcl_ResetResult(interp_);
        return r;
    }
    // The words of the one call of a front-end procedure since the calls
    // were cleared, joined by "|"; "" for none.
    std::string call()
    {
        // A second recorded call raises a Tcl error, which eval reports as a test failure. Each
        // call is kept as a list, so a name with spaces stays one word; with no calls, lindex
        // yields an empty list and the join gives "".
        return eval("if {[llength $::calls] > 1} { error {more than one call} }; join [lindex $::calls 0] |");
    }
    // The trace lines written since the last call.
    std::string traces()
    {
        // Reading also consumes: a second call returns "" until something new is logged, so a test
        // with several searches must keep the returned text.
        std::string t = read_file(kTrace);
        unlink(kTrace.c_str());
        return t;
    }

    Tcl_Interp *interp_ = nullptr;
};

TEST(Library, RegisterHandsOutTheListedNames)
{
    // Index 0 to 2 yield a name, any other index tried gives 1, and a length that is too small
    // gives -1. The limit is compared with the name's characters: "EV_handler_Perfmon" has 18, so
    // 18 is accepted and 17 refused.
    struct Row {
        int index, bufLen, result;
        const char *name;
    } rows[] = {
        {0, 50, 0, "EV_handler_Perfmon"},   {1, 50, 0, "EV_handler_Snmptrap"},
        {2, 50, 0, "EV_handler_SyslogLogger"}, {3, 50, 1, ""},
        {-1, 50, 1, ""},                     {0, 10, -1, ""},
        {0, 18, 0, "EV_handler_Perfmon"},   {0, 17, -1, ""},
    };
    for (const Row &r : rows) {
        char buf[64];
        // The filler shows that a refused call leaves the start of the buffer alone, and that on
        // success the terminator comes from the library and not from a zeroed buffer.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(libevhdr_register(r.index, buf, r.bufLen), r.result) << r.index << "/" << r.bufLen;
        if (r.result == 0)
            EXPECT_STREQ(buf, r.name);
        else
            EXPECT_EQ(buf[0], 'x');
    }
    EXPECT_STREQ(hList[0], "EV_handler_Perfmon");
    // The null entry after the three names marks the end of the list.
    EXPECT_EQ(hList[3], nullptr);
}

TEST(Library, SetIdListMapsEventNumbersToBits)
{
    // Bits are numbered from 1, starting at the top bit of the first word: number n sits in word
    // (n - 1) / 32 at bit 31 - (n - 1) % 32. So 32 is the lowest bit of word 0 and 33 the highest
    // of word 1. Number 0 succeeds without setting a bit; negative numbers and those beyond nWords
    // * 32 give -1 and change nothing.
    struct Row {
        int id, nWords, result;
        uint32_t word0, word1;
    } rows[] = {
        {0, 2, 0, 0, 0},           {1, 2, 0, 0x80000000u, 0}, {2, 2, 0, 0x40000000u, 0},
        {32, 2, 0, 1, 0},          {33, 2, 0, 0, 0x80000000u}, {64, 2, 0, 0, 1},
        {65, 2, -1, 0, 0},         {33, 1, -1, 0, 0},         {-1, 2, -1, 0, 0},
    };
    for (const Row &r : rows) {
        uint32_t bitmap[2] = {};
        EXPECT_EQ(libevhdr_setIDlist(bitmap, r.id, r.nWords), r.result) << r.id;
        EXPECT_EQ(bitmap[0], r.word0) << r.id;
        EXPECT_EQ(bitmap[1], r.word1) << r.id;
    }

    HandlerRegistration reg{};
    setAllEvent_inCategory(&reg, 5);
    // Categories 8 and -1 are out of range and must be ignored: afterwards only the two words of
    // category 5 are full, and the number and the init mark are still zero.
    setAllEvent_inCategory(&reg, 8);
    setAllEvent_inCategory(&reg, -1);
    for (int c = 0; c < HANDLER_CATEGORIES; ++c)
        for (int w = 0; w < 2; ++w)
            EXPECT_EQ(reg.bitmap[c][w], c == 5 ? 0xffffffffu : 0u);
    EXPECT_EQ(reg.number, 0u);
    EXPECT_EQ(reg.initDone, 0);
}

TEST_F(Handlers, EveryInitWritesItsNumberTheWordAt56AndItsEvents)
{
    // Both scripts must exist before the inits run, since the Snmptrap and Perfmon inits source
    // them. Each leaves a variable that is read back at the end to show it ran in this
    // interpreter.
    write_file(EVH_SNMPTRAP_SCRIPT, "set ::trapScript sourced\n");
    write_file(EVH_PERFMON_SCRIPT, "set ::perfmonScript sourced\n");
    using Init = int (*)(const HandlerContext *, HandlerRegistration *);
    // An event id holds the category in its high byte and the number in its low byte, so 0x0102 is
    // number 2 of category 1.
    std::vector<uint16_t> perfmon = {0x0101, 0x0102, 0x0201, 0x0202, 0x0401, 0x0402, 0x0503, 0x0504, 0x0701, 0x0702};
    // Lists all 64 numbers of the given categories, one for each bit in a category's two words.
    auto whole = [](std::initializer_list<unsigned> categories) {
        std::vector<uint16_t> ids;
        for (unsigned c : categories)
            for (unsigned n = 1; n <= 64; ++n)
                ids.push_back(static_cast<uint16_t>(c << 8 | n));
        return ids;
    };
    struct Row {
        const char *name;
        Init init;
        uint32_t number;
        std::vector<uint16_t> ids;
    } rows[] = {
        {"Perfmon", EV_handler_Perfmon_init, 7, perfmon},
        {"Snmptrap", EV_handler_Snmptrap_init, 3, whole({5, 6})},
        {"SyslogLogger", EV_handler_SyslogLogger_init, 6, {0x0301, 0x0302}},
        {"Bp", EV_handler_Bp_init, 1, whole({1})},
        {"Stream", EV_handler_Stream_init, 2, {0x0201, 0x0202}},
        {"Test", EV_handler_Test_init, 4, whole({0})},
    };
    Context ctx(interp_, 0);
    for (const Row &r : rows) {
        // What the daemon keeps in the record stays as it was.
        HandlerRegistration reg;
        // The pattern makes any write to the daemon's own fields visible. The bitmaps are cleared
        // again because the inits add bits to what is there, and leftover pattern bits would look
        // like registered events.
        std::memset(&reg, 0xa5, sizeof reg);
        std::memset(reg.bitmap, 0, sizeof reg.bitmap);
        EXPECT_EQ(r.init(ctx, &reg), 0) << r.name;
        EXPECT_EQ(reg.number, r.number) << r.name;
        EXPECT_EQ(reg.initDone, 1) << r.name;
        for (uint8_t b : reg.daemon0)
            EXPECT_EQ(b, 0xa5) << r.name;
        EXPECT_EQ(reg.daemon1[0], 0xa5);
        EXPECT_EQ(reg.daemon1[1], 0xa5);
        // All 512 ids are checked, not just the expected ones, so a handler that registers too
        // much fails as well.
        for (unsigned c = 0; c < 8; ++c)
            for (unsigned n = 1; n <= 64; ++n) {
                const uint16_t id = static_cast<uint16_t>(c << 8 | n);
                const bool want = std::find(r.ids.begin(), r.ids.end(), id) != r.ids.end();
                EXPECT_EQ(libevhdr_registered(&reg, id) != 0, want) << r.name << " 0x" << std::hex << id;
            }
        EXPECT_STREQ(Tcl_GetStringResult(interp_), "") << r.name;
    }
    EXPECT_EQ(eval("list $::trapScript $::perfmonScript"), "sourced sourced");
}

TEST_F(Handlers, InitsThatNeedTclFailWithoutItOrTheirScript)
{
    Context none(nullptr, HANDLER_TRACE_LOG);
    HandlerRegistration reg{};
    EXPECT_EQ(EV_handler_Snmptrap_init(none, &reg), -1);
    // The number is filled in even though the init fails, so a caller must go by the return value
    // and not by a number being present.
    EXPECT_EQ(reg.number, 3u);
    EXPECT_EQ(EV_handler_Perfmon_init(none, &reg), -1);
    // A missing interpreter fails without a trace line, even with tracing switched on.
    EXPECT_EQ(traces(), "");

    // No scripts in place: the source fails, traced with Tcl's reason.
    unlink(EVH_SNMPTRAP_SCRIPT);
    unlink(EVH_PERFMON_SCRIPT);
    Context ctx(interp_, HANDLER_TRACE_LOG);
    EXPECT_EQ(EV_handler_Snmptrap_init(ctx, &reg), -1);
    EXPECT_EQ(EV_handler_Perfmon_init(ctx, &reg), -1);
    const std::string trap = std::string("couldn't read file \"") + EVH_SNMPTRAP_SCRIPT + "\": no such file or directory";
    const std::string perf = std::string("couldn't read file \"") + EVH_PERFMON_SCRIPT + "\": no such file or directory";
    // Kept in a variable because reading deletes the file and three searches follow. They search
    // instead of comparing the whole text because both inits have written to it.
    const std::string t = traces();
    EXPECT_NE(t.find(std::string("libevhdr_TCL_cmd:[source ") + EVH_SNMPTRAP_SCRIPT + "]\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[EVH_Trap_Init]:tcl source command error.(" + trap + ")\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[EVH_Perfmon_Init]:tcl source command error.(" + perf + ")\n"), std::string::npos) << t;
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
}

TEST(Library, OutputLogWritesOneLineOfAtMost1023Characters)
{
    // With no flags set the line still goes to the file: HANDLER_TRACE_LOG is left to the callers,
    // and libevhdr_outputLog itself does not ask for it.
    Context ctx(nullptr, 0);
    unlink(kTrace.c_str());
    // 1022 characters and the newline make 1023, the longest line accepted. One more character
    // gives -2: the file stays unchanged, and only the oversize notice goes to standard error.
    const std::string longest(1022, 'a');
    EXPECT_EQ(libevhdr_outputLog(ctx, "%s\n", longest.c_str()), 0);
    EXPECT_EQ(libevhdr_outputLog(ctx, "%s", ""), 0);
    EXPECT_EQ(read_file(kTrace), longest + "\n");

    Context loud(nullptr, HANDLER_TRACE_STDERR);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(libevhdr_outputLog(loud, "%s\n", (longest + "b").c_str()), -2);
    EXPECT_EQ(libevhdr_outputLog(loud, "line %d\n", 2), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Oversize log-string\nline 2\n");
    EXPECT_EQ(read_file(kTrace), longest + "\nline 2\n");

    // No file: the line goes to standard error only (with flag 2).
    Context nofile(nullptr, HANDLER_TRACE_STDERR, "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(libevhdr_outputLog(nofile, "only %s\n", "here"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "only here\n");

    // A file that cannot be opened, or a symbolic link: -3, reported with
    // flag 2 only, and the link's target is never written.
    write_file("/tmp/evh-target", "");
    symlink("/tmp/evh-target", "/tmp/evh-link");
    Context link(nullptr, HANDLER_TRACE_STDERR, "/tmp/evh-link");
    // This context has no flags, so its failure stays silent. The captured text therefore comes
    // from the link alone: first the line itself, then the reason the file could not be opened.
    Context missing(nullptr, 0, "/tmp/no/such/dir/log");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(libevhdr_outputLog(missing, "x\n"), -3);
    EXPECT_EQ(libevhdr_outputLog(link, "x\n"), -3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "x\nfopen: Too many levels of symbolic links\n");
    EXPECT_EQ(read_file("/tmp/evh-target"), "");
}

TEST_F(Handlers, TclCmdAnswersTheResultOrFails)
{
    Context ctx(interp_, HANDLER_TRACE_LOG);
    const char *result = nullptr;
    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "expr {1 + 2}", &result), 0);
    // The result belongs to the interpreter, so it is compared before another script runs.
    EXPECT_STREQ(result, "3");
    EXPECT_EQ(traces(), "libevhdr_TCL_cmd:[expr {1 + 2}]\n");

    // The script runs at global level.
    eval("proc inner {} { uplevel 1 {set where [info level]} }");
    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "set g 1", &result), 0);
    EXPECT_EQ(eval("set ::g"), "1");
    // Drops the lines of the successful commands so that the next comparison starts at the failing
    // one.
    traces();

    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "error boom", &result), -1);
    std::string t = traces();
    // rfind with position 0 tests for a prefix. The text between the last parentheses is not fixed
    // here, so only the beginning and the closing ")\n" are compared.
    EXPECT_EQ(t.rfind("libevhdr_TCL_cmd:[error boom]\nlibevhdr_TCL_cmd:ERROR:Tcl_Eval[boom](", 0), 0u) << t;
    EXPECT_EQ(t.substr(t.size() - 2), ")\n");

    // Only the interpreter's own error code makes a failure a lost child: a
    // stale errno does not.
    errno = ECHILD;
    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "error boom", &result), -1);
    // The third argument of Tcl's error command sets errorCode. POSIX ECHILD turns the failure
    // into 0 and the message is still handed back as the result; another code such as EPERM stays
    // -1.
    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "error lost {} {POSIX ECHILD {no child processes}}", &result), 0);
    EXPECT_STREQ(result, "lost");
    EXPECT_EQ(libevhdr_TCL_cmd(ctx, "error other {} {POSIX EPERM {not permitted}}", &result), -1);

    Context none(nullptr, 0);
    EXPECT_EQ(libevhdr_TCL_cmd(none, "set x", &result), -1);
}

TEST_F(Handlers, TclCmdCountsAChildReapedBeforeTclAsSuccess)
{
    // With SIGCHLD ignored the kernel reaps exec's child itself, and Tcl
    // then reports the child lost.
    Context ctx(interp_, 0);
    struct sigaction ign{}, old{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ign, &old);
    const char *result = nullptr;
    const int r = libevhdr_TCL_cmd(ctx, "exec true", &result);
    // Read straight after the command, before another error can replace it. It proves that the
    // lost child really occurred; without it a plain success would also give 0.
    const std::string code = eval("set ::errorCode");
    // The signal setting belongs to the whole process, so it is put back before the checks; later
    // tests need to wait for their children.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(code.rfind("POSIX ECHILD", 0), 0u) << code;
    EXPECT_EQ(r, 0);
}

TEST(Library, CCmdWaitsForItsOwnChild)
{
    Context ctx(nullptr, HANDLER_TRACE_LOG);
    // Only a normal exit with code 0 counts as success. A stopped child also ends the wait, as
    // "Abnormal Exit". A program that cannot be found leaves two lines: the failed start, then the
    // illegal exit code that follows from it.
    struct Row {
        std::vector<std::string> argv;
        int result;
        std::string trace;
    } rows[] = {
        {{"sh", "-c", "exit 3"}, -1, "____HandlerC_Command Illegal exitcode.\n"},
        {{"sh", "-c", "kill -TERM $$"}, -1, "____HandlerC_Command Killed.(SIG=15)\n"},
        {{"sh", "-c", "kill -STOP $$"}, -1, "____HandlerC_Command Abnormal Exit.\n"},
        {{"no-such-program-evh"}, -1,
         "____HandlerC_Command Error(2)\n____HandlerC_Command Illegal exitcode.\n"},
    };
    for (const Row &r : rows) {
        // The pointers borrow the strings of the row, which outlive the call; the closing null
        // ends the list as the exec functions require.
        std::vector<char *> argv;
        for (const std::string &a : r.argv)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        unlink(kTrace.c_str());
        EXPECT_EQ(libevhdr_C_cmd(ctx, argv[0], argv.data()), r.result) << r.argv.back();
        EXPECT_EQ(read_file(kTrace), r.trace) << r.argv.back();
    }

    // Another child that ended first does not stand for the one started.
    const pid_t other = fork();
    if (other == 0)
        _exit(0);
    siginfo_t info{};
    // WNOWAIT waits until the other child has ended but leaves it unreaped. A wait for just any
    // child could then pick up its exit code 0 in place of the 4 of the started one.
    waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT);
    char *failing[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>("exit 4"), nullptr};
    unlink(kTrace.c_str());
    EXPECT_EQ(libevhdr_C_cmd(ctx, "sh", failing), -1);
    EXPECT_EQ(read_file(kTrace), "____HandlerC_Command Illegal exitcode.\n");
    int status = -1;
    // The other child can still be collected here, which shows that the command did not reap it.
    EXPECT_EQ(waitpid(other, &status, 0), other);

    // The program is found through the search path; the trace names its pid.
    char *ok[] = {const_cast<char *>("true"), nullptr};
    unlink(kTrace.c_str());
    EXPECT_EQ(libevhdr_C_cmd(ctx, "true", ok), 0);
    // The pid differs on every run, so only the text before it is compared.
    EXPECT_EQ(read_file(kTrace).rfind("____HandlerC_Command Normal Exit(pid=", 0), 0u);

    // No child to wait for (the kernel reaps them when SIGCHLD is ignored).
    struct sigaction ign{}, old{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ign, &old);
    unlink(kTrace.c_str());
    EXPECT_EQ(libevhdr_C_cmd(ctx, "true", ok), -1);
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(read_file(kTrace), "____HandlerC_Command No process.\n");
}

TEST_F(Handlers, SnmptrapSendsTheTrapOfALinkChange)
{
    Context ctx(interp_, HANDLER_TRACE_LOG);
    const std::string sixteen = "abcdefghijklmnop";
    // An empty trace means it is not compared. Codes -2 to -8 are the handler's own: category 5
    // uses -2 for the data id and -3 for the number, category 6 uses -4 and -5, another category
    // gives -6, a Tcl failure -7 and an answer that is no number -8. A negative answer from the
    // procedure lies below these: -2 comes back as -12.
    struct Row {
        Rec rec;
        const char *answer;
        int result;
        const char *call;    // the words Send_snmptrap received, joined by |
        std::string trace;
    } rows[] = {
        {Rec(0x0505, 0x0101).u32(12, 3), "0", 0, "linkupTrap|Ethernet-P3",
         "[EVH_Trap]:EV_handler_SnmpTrap_main.(505)\n"
         "libevhdr_TCL_cmd:[Send_snmptrap linkupTrap Ethernet-P3]\n"
         "[EVH_Trap]:Event Fin.(linkupTrap/Ethernet-P3)[0]\n"},
        {Rec(0x0506, 0x0101).u32(12, 4), "0", 0, "linkdownTrap|Ethernet-P4", ""},
        {Rec(0x0505, 0x0101).u32(12, 3), "-2", -12, "linkupTrap|Ethernet-P3",
         "[EVH_Trap]:EV_handler_SnmpTrap_main.(505)\n"
         "libevhdr_TCL_cmd:[Send_snmptrap linkupTrap Ethernet-P3]\n"
         "[EVH_Trap]:command(Send_snmptrap) error.(linkupTrap/Ethernet-P3)[-2]\n"},
        {Rec(0x0505, 0x0101).u32(12, 3), "sent", -8, "linkupTrap|Ethernet-P3",
         "[EVH_Trap]:EV_handler_SnmpTrap_main.(505)\n"
         "libevhdr_TCL_cmd:[Send_snmptrap linkupTrap Ethernet-P3]\n"
         "[EVH_Trap]:command(Send_snmptrap) output format error.(linkupTrap/Ethernet-P3)[sent]\n"},
        {Rec(0x0505, 0x0101).u32(12, 3), "ERR", -7, "linkupTrap|Ethernet-P3", ""},
        {Rec(0x0503, 0x0101).u32(12, 3), "0", -3, "", "[EVH_Trap]:EV_handler_SnmpTrap_main.(503)\n"},
        {Rec(0x0505, 0x0301).bytes(12, "vif1"), "0", -2, "",
         "[EVH_Trap]:EV_handler_SnmpTrap_main.(505)\n[EVH_Trap]:DataID is not supported.(301)\n"},
        {Rec(0x0605, 0x0301).bytes(12, "vif1"), "0", 0, "linkupTrap|vif1", ""},
        {Rec(0x0606, 0x0301).bytes(12, "a b;[x]$y{"), "0", 0, "linkdownTrap|a b;[x]$y{", ""},
        {Rec(0x0605, 0x0301).bytes(12, sixteen), "0", 0, "linkupTrap|abcdefghijklmnop", ""},
        {Rec(0x0607, 0x0301).bytes(12, "vif1"), "0", -5, "", ""},
        {Rec(0x0605, 0x0101).u32(12, 1), "0", -4, "",
         "[EVH_Trap]:EV_handler_SnmpTrap_main.(605)\n[EVH_Trap]:DataID is not supported.(101)\n"},
        {Rec(0x0705, 0x0101), "0", -6, "", ""},
    };
    for (const Row &r : rows) {
        eval(std::string("set ::calls {}; set ::answer ") + r.answer);
        // Discards what an earlier row logged but did not compare, so that this row's trace stands
        // alone.
        traces();
        EXPECT_EQ(EV_handler_Snmptrap_main(ctx, &r.rec), r.result) << std::hex << r.rec.r.evID << " " << r.answer;
        // The handler must leave the interpreter's result empty whether it succeeded or failed.
        EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
        EXPECT_EQ(call(), r.call) << std::hex << r.rec.r.evID;
        if (!r.trace.empty()) {
            EXPECT_EQ(traces(), r.trace);
        }
    }
    // The name as a word of its own: nothing of it was run.
    EXPECT_EQ(eval("info exists ::y"), "0");

    // The Tcl failure, traced with the interpreter's result.
    eval("set ::answer ERR");
    traces();
    EXPECT_EQ(EV_handler_Snmptrap_main(ctx, &Rec(0x0505, 0x0101).u32(12, 3)), -7);
    const std::string t = traces();
    EXPECT_NE(t.find("[EVH_Trap]:eval Send_snmptrap error.(linkupTrap/Ethernet-P3)[boom]\n"), std::string::npos) << t;

    Context none(nullptr, 0);
    // A missing interpreter gives the same -7 as a failing procedure, so the code alone does not
    // tell them apart.
    EXPECT_EQ(EV_handler_Snmptrap_main(none, &Rec(0x0505, 0x0101).u32(12, 3)), -7);
}

TEST_F(Handlers, PerfmonSetsUpAndClearsCounters)
{
    Context ctx(interp_, HANDLER_TRACE_LOG);
    const std::string full(44, 'v');
    // The index is built from the record: 2 and 7 as 16-bit values become "2/7", three values
    // "1/2/3", and a port and name two separate words. Setting a counter needs type 1 for events
    // of category 1, and port 5 is refused for a port VLAN. Numbers the handler does not act on
    // return 0 with no call, unlike in the trap handler.
    struct Row {
        Rec rec;
        int result;
        const char *call;
        std::string trace;
    } rows[] = {
        {Rec(0x0101, 0x0101).u32(12, 5).u32(16, 1), 0,
         "set|-OV2CLASSIFY|counter|0|grp|port|stat|ALL|index|5",
         "[EVHANDLER]:EV_handler_Perfmon_main.(101)\n"
         "libevhdr_TCL_cmd:[Tcl_Perfmonctl set -OV2CLASSIFY counter 0 grp port stat ALL index 5]\n"},
        {Rec(0x0101, 0x0101).u32(12, 5).u32(16, 2), -1, "",
         "[EVHANDLER]:EV_handler_Perfmon_main.(101)\n[EVHANDLER]:idNo is not supported.(5:2)\n"},
        // A deletion clears the counter whatever type it carries.
        {Rec(0x0102, 0x0101).u32(12, 5).u32(16, 0xffffffffu), 0,
         "clear|-OV2CLASSIFY|counter|0|grp|port|stat|ALL|index|5", ""},
        {Rec(0x0103, 0x0101).u32(12, 5).u32(16, 1), 0, "", ""},
        {Rec(0x0201, 0x0201).u16(12, 2).u16(14, 7), 0, "set|-OV2CLASS|counter|0|grp|stream|stat|ALL|index|2/7", ""},
        {Rec(0x0202, 0x0201).u16(12, 2).u16(14, 7), 0, "clear|-OV2CLASS|counter|0|grp|stream|stat|ALL|index|2/7", ""},
        {Rec(0x0401, 0x0102).u32(12, 3).bytes(20, "office"), 0,
         "set|-OV2PVLAN|counter|0|grp|portvlan|stat|ALL|index|3|office",
         "[EVHANDLER]:EV_handler_Perfmon_main.(401)\n"
         "libevhdr_TCL_cmd:[Tcl_Perfmonctl set -OV2PVLAN counter 0 grp portvlan stat ALL index 3 office]\n"},
        {Rec(0x0402, 0x0102).u32(12, 4).bytes(20, "a b;[exit]$x"), 0,
         "clear|-OV2PVLAN|counter|0|grp|portvlan|stat|ALL|index|4|a b;[exit]$x", ""},
        {Rec(0x0401, 0x0102).u32(12, 1).bytes(20, full), 0,
         "set|-OV2PVLAN|counter|0|grp|portvlan|stat|ALL|index|1|vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv", ""},
        {Rec(0x0401, 0x0102).u32(12, 5).bytes(20, "office"), -1, "",
         "[EVHANDLER]:EV_handler_Perfmon_main.(401)\n[EVHANDLER]:idNo is not supported.(5:0)\n"},
        {Rec(0x0503, 0x0101).u32(12, 2), 0, "set|-OV1|counter|0|grp|ether|stat|ALL|index|2", ""},
        {Rec(0x0504, 0x0101).u32(12, 2), 0, "clear|-OV1|counter|0|grp|ether|stat|ALL|index|2", ""},
        {Rec(0x0505, 0x0101).u32(12, 2), 0, "", ""},
        {Rec(0x0701, 0x0401).u16(12, 1).u16(14, 2).u16(16, 3), 0,
         "set|-OV2CLASS|counter|0|grp|class|stat|ALL|index|1/2/3", ""},
        {Rec(0x0702, 0x0401).u16(12, 1).u16(14, 2).u16(16, 3), 0,
         "clear|-OV2CLASS|counter|0|grp|class|stat|ALL|index|1/2/3", ""},
        {Rec(0x0101, 0x0201).u32(12, 5), -1, "",
         "[EVHANDLER]:EV_handler_Perfmon_main.(101)\n[EVHANDLER]:DataID is not supported.(201)\n"},
        {Rec(0x0301, 0x0101), 0, "", ""},
    };
    for (const Row &r : rows) {
        eval("set ::calls {}; set ::answer 0");
        traces();
        EXPECT_EQ(EV_handler_Perfmon_main(ctx, &r.rec), r.result) << std::hex << r.rec.r.evID;
        EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
        EXPECT_EQ(call(), r.call) << std::hex << r.rec.r.evID;
        if (!r.trace.empty()) {
            EXPECT_EQ(traces(), r.trace);
        }
    }
    // The name in the rows also holds [exit]; had Tcl run it, the test program itself would have
    // ended before reaching this line.
    EXPECT_EQ(eval("info exists ::x"), "0");

    // A failing procedure is traced, and the event still counts as handled.
    eval("set ::answer ERR");
    traces();
    // Unlike the trap handler, which returns -7 here, this one reports a failing procedure only in
    // the trace.
    EXPECT_EQ(EV_handler_Perfmon_main(ctx, &Rec(0x0503, 0x0101).u32(12, 2)), 0);
    const std::string t = traces();
    EXPECT_NE(t.find("EV_handler_Perfmon_main:Tcl_cmd error[Tcl_Perfmonctl set -OV1 counter 0 grp ether stat ALL "
                     "index 2]\n"),
              std::string::npos)
        << t;
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
}

TEST_F(Handlers, SyslogLoggerRunsTheCardSlotProgram)
{
    // The fake program echoes its arguments so that their order can be checked: the word at offset
    // 20 comes first and the one at 12 second, hence "2 7" for a record with 7 at 12 and 2 at 20.
    // It needs mode 0755 to be executed.
    write_file(EVH_CARDSLOT_PROGRAM, "#!/bin/sh\necho \"cardslot $*\"\n", 0755);
    Context ctx(interp_, HANDLER_TRACE_LOG);
    EXPECT_EQ(EV_handler_SyslogLogger_main(ctx, &Rec(0x0302, 0x0101).u32(12, 7).u32(20, 2)), 0);
    EXPECT_EQ(traces(), std::string("[EV_handler_SyslogLogger_main(seq=7)]\n"
                                    "libevhdr_TCL_cmd:[exec ") +
                            EVH_CARDSLOT_PROGRAM + " 2 7]\n[OutData]cardslot 2 7\n");
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "");

    // An unknown event number is refused without a trace line; the single line read below comes
    // from the wrong data id of the next call.
    EXPECT_EQ(EV_handler_SyslogLogger_main(ctx, &Rec(0x0303, 0x0101)), -1);
    EXPECT_EQ(EV_handler_SyslogLogger_main(ctx, &Rec(0x0301, 0x0201)), -1);
    EXPECT_EQ(traces(), "[EVHANDLER]:DataID is not supported.(201)\n");
    Context none(nullptr, HANDLER_TRACE_LOG);
    EXPECT_EQ(EV_handler_SyslogLogger_main(none, &Rec(0x0301, 0x0101).u32(12, 1)), -1);
    // The sequence line is written before the interpreter is looked at, so it appears even when
    // the handler then fails.
    EXPECT_EQ(traces(), "[EV_handler_SyslogLogger_main(seq=1)]\nTcl interp is NULL\n");

    // A program that ends with a nonzero code makes Tcl's exec fail, which the handler traces and
    // answers with -1.
    write_file(EVH_CARDSLOT_PROGRAM, "#!/bin/sh\nexit 1\n", 0755);
    EXPECT_EQ(EV_handler_SyslogLogger_main(ctx, &Rec(0x0301, 0x0101).u32(12, 1).u32(20, 1)), -1);
    const std::string t = traces();
    EXPECT_NE(t.find(std::string("EV_handler_SyslogLogger_main:Tcl_cmd error[exec ") + EVH_CARDSLOT_PROGRAM +
                     " 1 1]\n"),
              std::string::npos)
        << t;
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
}

TEST_F(Handlers, TestBpAndStreamHandlers)
{
    // Both flags are needed: the first makes the handlers trace at all, the second copies the
    // lines to standard error, where they are captured.
    Context ctx(interp_, HANDLER_TRACE_LOG | HANDLER_TRACE_STDERR);
    unlink(EVH_TEST_LOG);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(EV_handler_Test_main(ctx, &Rec(0x0001, 0x0101).u32(12, 5)), 0);
    // The word at offset 20 selects the output: 0 in the call before sends the line to the test
    // log, 9 here sends it to standard output.
    EXPECT_EQ(EV_handler_Test_main(ctx, &Rec(0x0001, 0x0101).u32(12, 6).u32(20, 9)), 0);
    EXPECT_EQ(EV_handler_Bp_main(ctx, &Rec(0x0101, 0x0101).u32(12, 8)), -1);
    EXPECT_EQ(EV_handler_Bp_main(ctx, &Rec(0x0107, 0x0101).u32(12, 8)), -1);
    // Stream events carry dataID 0x0201, which the stream handler refuses.
    EXPECT_EQ(EV_handler_Stream_main(ctx, &Rec(0x0201, 0x0201).u16(12, 1)), -1);
    // The number is checked before the data id: this record has the same data id that was just
    // refused, yet an unhandled number returns 0 and adds no error line.
    EXPECT_EQ(EV_handler_Stream_main(ctx, &Rec(0x0207, 0x0201)), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "EV_handler_Test_main Called 6 9\n[EV_handler_bp_main(seq=8)]\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "EV_handler_Test_main:dataID[101]\nEV_handler_Test_main:dataID[101]\n"
              "[EVHANDLER]:EV_handler_Bp_main.(101)\n[EVHANDLER]:EV_handler_Bp_main.(107)\n"
              "[EVHANDLER]:DataID is not supported.(101)\nEV_handler_Stream_main:dataID error[201]\n");
    EXPECT_EQ(read_file(EVH_TEST_LOG), "EV_handler_Test_main Called 5 0\n");

    // The script must be in place before the call with a supported data id, because that is when
    // the handler runs it; the variable it sets is read back below.
    write_file(EVH_STREAM_SCRIPT, "set ::streamRuns 1\n");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(EV_handler_Stream_main(Context(interp_, 0), &Rec(0x0201, 0x0101).u32(12, 4)), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[EV_handler_stream_main(seq=4)]\n");
    EXPECT_EQ(eval("set ::streamRuns"), "1");

    // The test log is never reached through a symbolic link.
    unlink(EVH_TEST_LOG);
    write_file("/tmp/evh-victim", "");
    symlink("/tmp/evh-victim", EVH_TEST_LOG);
    ::testing::internal::CaptureStderr();
    // Failing to open the log does not fail the handler, and it needs no interpreter. With
    // HANDLER_TRACE_STDERR alone its data id line is not traced, so the reason for the failed open
    // is the only text captured.
    EXPECT_EQ(EV_handler_Test_main(Context(nullptr, HANDLER_TRACE_STDERR), &Rec(0x0001, 0x0101).u32(12, 5)), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "fopen: Too many levels of symbolic links\n");
    EXPECT_EQ(read_file("/tmp/evh-victim"), "");
}

} // namespace
