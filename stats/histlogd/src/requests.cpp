// histlogd's socket: one 88-byte request and one reply per connection, and
// the commands it carries.

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "histlogd.h"

namespace histlogd {
namespace {

// Serves one client at a time over a Unix socket: server_accept takes a connection and goes
// straight on to server_read, which reads one request and hands it to process for the length
// checks, the dispatch and the reply, after which the connection is closed. The request struct
// doubles as the reply, so a command that returns data writes into it. The commands work on the
// shared State, where the flags in exp decide what is allowed, and pass changes on with publish. A
// silent connection stays in conn_fd between calls until its time, counted on a clock that
// wall-clock changes do not move, runs out.
int64_t mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// The -1 marks the place as free for server_accept and makes a second call do nothing.
void close_conn(State &s)
{
    if (s.conn_fd >= 0)
        close(s.conn_fd);
    s.conn_fd = -1;
}

bool created(const State &s) { return s.exp.flags & SLOG_FLAG_CREATED; }
bool ll_running(const State &s) { return s.exp.flags & SLOG_FLAG_LL_RUNNING; }
// Needs the pid as well as the flag, because cmd_sl_stop passes sampler_pid to kill, where 0 would
// signal the whole process group.
bool sl_running(const State &s) { return (s.exp.flags & SLOG_FLAG_SL_RUNNING) && s.sampler_pid > 0; }

// A field's text with a NUL after it.
template <size_t N>
void field_text(char (&out)[N + 1], const char (&field)[N])
{
    // The field may fill its N bytes without a NUL of its own, so the copy has one byte more.
    memcpy(out, field, N);
    out[N] = 0;
}

// The configuration's checks of a counter: 0 with its rate mode, or -15.
int check_counter(State &s, const slog_request_t &r, int16_t &rate)
{
    char g[SLOG_NAME_GROUP + 1], st[SLOG_NAME_STAT + 1], ix[SLOG_NAME_INDEX + 1];
    field_text<SLOG_NAME_GROUP>(g, r.group);
    field_text<SLOG_NAME_STAT>(st, r.statistic);
    field_text<SLOG_NAME_INDEX>(ix, r.index);
    (void)ix;
    long v;
    const char *gw[] = {g};
    // A script error and a negative answer both count as a refusal; zero and above pass.
    if (!script_int(s, "isUsergrp", gw, 1, &v) || v < 0)
        return SLOG_ERR_REFUSED;
    const char *gs[] = {g, st};
    if (!script_int(s, "isCounter", gs, 2, &v) || v < 0)
        return SLOG_ERR_REFUSED;
    if (!script_int(s, "Recalcu_number", gs, 2, &v))
        return SLOG_ERR_REFUSED;
    rate = static_cast<int16_t>(v);
    return 0;
}

void set_definition(slog_counter_t &c, const slog_request_t &r, int16_t rate)
{
    // Clears the last reading and the failed mark too, so a new counter does not start with its
    // predecessor's values.
    memset(&c, 0, sizeof c);
    c.flags = SLOG_DEF_INUSE;
    c.rate = rate;
    memcpy(c.group, r.group, sizeof c.group);
    memcpy(c.statistic, r.statistic, sizeof c.statistic);
    memcpy(c.index, r.index, sizeof c.index);
}

// The slot of a counter id: -14 for an id outside 1..slots.
int slot_of(const slog_request_t &r, uint32_t slots)
{
    // Ids count from 1 and slots from 0: with 50 slots, id 1 gives slot 0 and id 50 gives slot 49,
    // while 0 and 51 give the error. Errors are negative, so callers only test for less than zero.
    return r.value >= 1 && r.value <= slots ? static_cast<int>(r.value - 1) : SLOG_ERR_CID;
}

int cmd_ll_create(State &s)
{
    if (created(s))
        return SLOG_ERR_STATE;
    // The flag is set only once create_long has succeeded, so after a failure the log still counts
    // as not created.
    const int r = create_long(s);
    if (r != 0)
        return r;
    s.exp.flags |= SLOG_FLAG_CREATED;
    publish(s);
    return 0;
}

int cmd_ll_delete(State &s)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    if (ll_running(s))
        return SLOG_ERR_RUNNING;
    for (int n = SLOG_SEG_LONG; n <= SLOG_SEG_MONTHLY; ++n)
        seg_remove(s, n);
    // Deleting also drops the counter definitions and puts the interval back to the configured
    // default; a later create does not bring the old ones back.
    memset(s.ll_table, 0, size_t{s.defaults[kLLMaxsel]} * sizeof(slog_counter_t));
    interval_rule(s, s.defaults[kLLInterval]);
    s.exp.flags &= ~SLOG_FLAG_CREATED;
    publish(s);
    return 0;
}

// Resets rings and schedule together. If a segment fails, the ones before it are already emptied,
// but the schedule and the two counts are unchanged. Zero counts make coarse store the very next
// sample in the weekly and monthly rings.
int empty_long(State &s)
{
    for (int n = SLOG_SEG_LONG; n <= SLOG_SEG_MONTHLY; ++n)
        if (empty_log(s, n) != 0)
            return SLOG_ERR_FLUSH;
    s.sched = Schedule{};
    s.weekly_count = s.monthly_count = 0;
    return 0;
}

int cmd_ll_start(State &s)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    if (ll_running(s))
        return SLOG_ERR_STATE;
    if (empty_long(s) != 0)
        return SLOG_ERR_FLUSH;
    hlog(s, "MAIN:LL_Enabled -----.\n");
    s.exp.last_sec = s.exp.last_usec = 0;
    s.exp.flags |= SLOG_FLAG_LL_RUNNING;
    // The first sample is taken here, so the client's reply waits until all defined counters have
    // been read. It must follow empty_long, which resets the schedule that long_sample then moves
    // on.
    long_sample(s);
    publish(s);
    return 0;
}

int cmd_ll_stop(State &s)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    if (!ll_running(s))
        return SLOG_ERR_STATE;
    // Only the flag changes: samples and definitions stay until a start, clear or delete removes
    // them.
    s.exp.flags &= ~SLOG_FLAG_LL_RUNNING;
    publish(s);
    hlog(s, "MAIN:LL_Disabled ----.\n");
    return 0;
}

int cmd_ll_interval(State &s, const slog_request_t &r)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    uint32_t interval;
    // The interval travels at offset 12, the same place where cmd_ll_state returns it.
    memcpy(&interval, reinterpret_cast<const char *>(&r) + 12, 4);
    // A zero interval would divide the weekly and monthly factors by zero.
    if (interval == 0)
        return SLOG_ERR_INTERVAL;
    char text[16];
    // The largest 32-bit value has 10 digits, so 16 bytes hold it with its NUL.
    snprintf(text, sizeof text, "%u", interval);
    const char *words[] = {"chk", text};
    long v;
    if (!script_int(s, "Check_Select_ll_interval", words, 2, &v))
        return SLOG_ERR_SHM;
    if (v < 0)
        return SLOG_ERR_INTERVAL;
    interval_rule(s, interval);
    if (ll_running(s)) {
        // A new interval restarts the steady schedule from now without renumbering the samples. If
        // the next sample is number 8, base becomes 7, which puts that sample one step after t0.
        s.sched.t0 = clock_now(s);
        s.sched.base = s.sched.seqno - 1;
        next_due(s, interval);
    }
    publish(s);
    hlog(s, "MAIN:Set_LL_Interval(%d) OK.\n", static_cast<int>(interval));
    return 0;
}

int cmd_ll_set_counter(State &s, const slog_request_t &r)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    const int slot = slot_of(r, s.defaults[kLLMaxsel]);
    if (slot < 0)
        return slot;
    int16_t rate = 0;
    const int c = check_counter(s, r, rate);
    if (c != 0)
        return c;
    // All checks come before this first change, so a refused counter leaves the slot's old
    // definition and samples alone. Without the zeroing, the old counter's samples would appear
    // under the new name.
    for (int n = SLOG_SEG_LONG; n <= SLOG_SEG_MONTHLY; ++n)
        zero_slot(s, n, static_cast<uint32_t>(slot));
    set_definition(s.ll_table[slot], r, rate);
    publish(s);
    hlog(s, "MAIN:Set_LL_COUNTER(%d) OK.\n", static_cast<int>(r.value));
    return 0;
}

int cmd_ll_clear_counter(State &s, const slog_request_t &r)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    const int slot = slot_of(r, s.defaults[kLLMaxsel]);
    if (slot < 0)
        return slot;
    for (int n = SLOG_SEG_LONG; n <= SLOG_SEG_MONTHLY; ++n)
        zero_slot(s, n, static_cast<uint32_t>(slot));
    memset(&s.ll_table[slot], 0, sizeof(slog_counter_t));
    publish(s);
    hlog(s, "MAIN:Clear_LL_COUNTER(%d) OK.\n", static_cast<int>(r.value));
    return 0;
}

int cmd_ll_clear_log(State &s)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    const uint32_t seqno = s.sched.seqno;
    // empty_long resets the whole schedule, so the due time has to be saved before it runs.
    const Schedule keep = s.sched;
    if (empty_long(s) != 0)
        return SLOG_ERR_FLUSH;
    if (ll_running(s)) {
        // Emptied while running: the schedule starts again from its next
        // sample at the time it was due.
        (void)seqno;
        s.sched.next = keep.next;
    } else {
        // With no sample due, the old times would describe entries that are gone. While running
        // they can stay, since stamp renews them at the next sample.
        s.exp.start_sec = s.exp.start_usec = 0;
        s.exp.last_sec = s.exp.last_usec = 0;
        s.sched.next = Time{};
    }
    publish(s);
    return 0;
}

int cmd_ll_state(State &s, slog_request_t &r)
{
    if (!created(s))
        return SLOG_ERR_NOLOG;
    char *p = reinterpret_cast<char *>(&r);
    // The first 8 bytes stay as received; the rest is cleared so that unfilled places, such as
    // bytes 20 to 27, go back as zero. process sends only as many bytes as came in, so a client
    // must send at least 44 to get the last field.
    memset(p + 8, 0, sizeof r - 8);
    memcpy(p + 8, &s.exp.flags, 4);
    memcpy(p + 12, &s.exp.interval, 4);
    memcpy(p + 16, &s.exp.slots, 4);
    memcpy(p + 28, &s.exp.start_sec, 4);
    memcpy(p + 32, &s.exp.start_usec, 4);
    memcpy(p + 36, &s.exp.last_sec, 4);
    memcpy(p + 40, &s.exp.last_usec, 4);
    return 0;
}

int cmd_sl_start(State &s)
{
    if (sl_running(s))
        return SLOG_ERR_STATE;
    bool any = false;
    for (uint32_t i = 0; i < s.defaults[kSLMaxsel]; ++i)
        any = any || (s.sl_table[i].flags & SLOG_DEF_INUSE);
    if (!any)
        return SLOG_ERR_NOCOUNTER;
    hlog(s, "MAIN:SL_Start-----.\n");
    return start_sampler(s);
}

int cmd_sl_stop(State &s)
{
    if (!sl_running(s))
        return SLOG_ERR_STATE;
    // This only asks the sampler to end. The flag and sampler_pid stay set here, so a start sent
    // right afterwards can still get SLOG_ERR_STATE.
    kill(s.sampler_pid, SIGTERM);
    hlog(s, "MAIN:SL_Stop-----.\n");
    return 0;
}

int cmd_sl_set_counter(State &s, const slog_request_t &r)
{
    const int slot = slot_of(r, s.defaults[kSLMaxsel]);
    // During a run a slot in use may not be redefined, but an empty one may. The sampler works on
    // the copy of the table it got at the fork, so a counter added now is first read in a later
    // run. Testing the slot first keeps an error code from being used as an index.
    if (sl_running(s) && slot >= 0 && (s.sl_table[slot].flags & SLOG_DEF_INUSE))
        return SLOG_ERR_STATE;
    if (slot < 0)
        return slot;
    int16_t rate = 0;
    const int c = check_counter(s, r, rate);
    if (c != 0)
        return c;
    zero_slot(s, SLOG_SEG_SHORT, static_cast<uint32_t>(slot));
    set_definition(s.sl_table[slot], r, rate);
    publish(s);
    hlog(s, "MAIN:Set_SL_COUNTER(%d) OK.\n", static_cast<int>(r.value));
    return 0;
}

int cmd_sl_clear_counter(State &s, const slog_request_t &r)
{
    const int slot = slot_of(r, s.defaults[kSLMaxsel]);
    if (slot < 0)
        return slot;
    zero_slot(s, SLOG_SEG_SHORT, static_cast<uint32_t>(slot));
    memset(&s.sl_table[slot], 0, sizeof(slog_counter_t));
    publish(s);
    hlog(s, "MAIN:Clear_LL_COUNTER(%d) OK.\n", static_cast<int>(r.value));
    return 0;
}

struct Ymd {
    int y, mo, d, h, mi, s;
};

// struct tm counts years from 1900 and months from 0. If the conversion fails, the zeroed fields
// come out as 1900/01/00; a time of 0 shows as the epoch in local time.
Ymd local(uint32_t sec)
{
    const time_t t = static_cast<time_t>(sec);
    struct tm tm;
    if (!localtime_r(&t, &tm))
        memset(&tm, 0, sizeof tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void debug_dump(State &s)
{
    hlog_always(s, "======= SERVER DATA =========\n");
    hlog_always(s, " ownName[%s]\n", s.own_name);
    hlog_always(s, " logName[%s]\n", s.log_name ? s.log_name : "");
    hlog_always(s, " debugFlg=%d \n", s.flags);
    // The interpreter's address is cut to its low 32 bits to match the format.
    hlog_always(s, " wait_socket[0x%0X] my_pid[%d] child_pid[%d] interp[0x%0X]\n", s.listen_fd,
                static_cast<int>(s.my_pid), static_cast<int>(s.sampler_pid),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.interp)));
    hlog_always(s, "--- Export Ctl DATA ---\n");
    hlog_always(s, " flags[0x%0X] interval[%d] maxCntrs[%d] w_int[%d] m_int[%d]\n", s.exp.flags,
                static_cast<int>(s.exp.interval), static_cast<int>(s.exp.slots), s.exp.weekly, s.exp.monthly);
    const Ymd a = local(s.exp.start_sec), b = local(s.exp.last_sec);
    hlog_always(s, " startTime [%04d/%02d/%02d %02d:%02d:%02d]\n", a.y, a.mo, a.d, a.h, a.mi, a.s);
    hlog_always(s, " lastTime [%04d/%02d/%02d %02d:%02d:%02d]\n", b.y, b.mo, b.d, b.h, b.mi, b.s);
    hlog_always(s, "--- Default Ctl DATA ---\n");
    // Entry n holds the script's answer to "Get_default_value n", so the labels below depend on
    // the script's numbering.
    const uint16_t *v = s.defaults;
    hlog_always(s, " <LL> maxsel[%d] interval[%d] w_int[%d] m_int[%d] db_maxents[%d]\n", v[0], v[1], v[2], v[3],
                v[4]);
    hlog_always(s, " <SL> maxsel[%d] interval[%d] period[%d] db_maxents[%d]\n", v[5], v[6], v[7], v[8]);
    hlog_always(s, "--- Select Counter ---\n");
    // Slots are shown from 0, so [0] here is counter id 1 in a request. The precisions keep the
    // output inside name fields that may lack a NUL.
    for (uint32_t i = 0; i < s.defaults[kLLMaxsel]; ++i) {
        const slog_counter_t &c = s.ll_table[i];
        if (!(c.flags & SLOG_DEF_INUSE))
            hlog_always(s, " [%d] Not Specified\n", static_cast<int>(i));
        else
            hlog_always(s, " [%d] %.16s %.24s %.36s\n", static_cast<int>(i), c.group, c.statistic, c.index);
    }
    hlog_always(s, "--- Other DATA ---\n");
    hlog_always(s, " curSeqno=%d periodTime=%d\n", static_cast<int>(s.sched.seqno), s.defaults[kSLPeriod]);
    hlog_always(s, " weeklyInt=%d monthlyInt=%d weekSched=%d monthSched=%d\n", s.exp.weekly, s.exp.monthly,
                s.weekly_count, s.monthly_count);
    hlog_always(s, "---- SHM_DB ----\n");
    for (int n = 0; n < SLOG_SEGMENTS; ++n) {
        const Seg &g = s.segs[n];
        hlog_always(s, "[%d]:key=0x%X id=%d dbtype=%d semaphore=%d addr=0x%X\n", n,
                    static_cast<unsigned>(libslog_getshmkey(n)), g.shmid, n, g.semid,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(g.addr)));
    }
}

int dispatch(State &s, slog_request_t &r)
{
    switch (r.cmd) {
    case SLOG_CMD_DEBUG:
        debug_dump(s);
        return 0;
    case SLOG_CMD_STOP:
        // Control still returns to process after this, so the client gets its reply.
        g_stop = 1;
        return 0;
    case SLOG_CMD_LL_CREATE: return cmd_ll_create(s);
    case SLOG_CMD_LL_DELETE: return cmd_ll_delete(s);
    case SLOG_CMD_LL_START: return cmd_ll_start(s);
    case SLOG_CMD_LL_STOP: return cmd_ll_stop(s);
    case SLOG_CMD_LL_SET_INTERVAL: return cmd_ll_interval(s, r);
    case SLOG_CMD_LL_SET_COUNTER: return cmd_ll_set_counter(s, r);
    case SLOG_CMD_LL_CLEAR_COUNTER: return cmd_ll_clear_counter(s, r);
    case SLOG_CMD_LL_CLEAR_LOG: return cmd_ll_clear_log(s);
    case SLOG_CMD_LL_STATE: return cmd_ll_state(s, r);
    case SLOG_CMD_SL_START: return cmd_sl_start(s);
    case SLOG_CMD_SL_STOP: return cmd_sl_stop(s);
    case SLOG_CMD_SL_SET_COUNTER: return cmd_sl_set_counter(s, r);
    case SLOG_CMD_SL_CLEAR_COUNTER: return cmd_sl_clear_counter(s, r);
    default:
        hlog(s, "MAIN:cmdFunction illegal cmdID.\n");
        return SLOG_ERR_CMDID;
    }
}

// The smallest body a format needs, counted after the 8-byte head: format 2 needs 8 + 80 = 88
// bytes, the whole request. Other formats give 0, which leaves datalen as their only length check.
ssize_t format_min(uint16_t format)
{
    switch (format) {
    case 1: return 8;
    case 2: return 80;
    case 3: return 36;
    default: return 0;
    }
}

void process(State &s, slog_request_t &r, ssize_t n)
{
    int result;
    // n is what was really read, and datalen is the client's claim: a datalen of 36 needs n to be
    // at least 44. A bad length is still answered, with an error and without running the command.
    if (n < 8 || n < 8 + static_cast<ssize_t>(r.datalen)) {
        hlog(s, "MAIN:cmdFunction illegal length.\n");
        result = SLOG_ERR_LENGTH;
    } else if (n - 8 < format_min(r.format)) {
        hlog(s, "MAIN:cmdFunction illegal data length.\n");
        result = SLOG_ERR_LENGTH;
    } else {
        hlog(s, "MAIN:cmdFunction recv[0x%X]:[%d][0x%X][%d]\n", r.cmd, static_cast<int>(n - 8), r.format,
             r.datalen);
        result = dispatch(s, r);
    }
    r.result = static_cast<int16_t>(result);
    r.cmd = static_cast<uint16_t>(r.cmd | SLOG_REPLY_BIT);
    ssize_t w;
    do {
        // The reply is as long as the request was, with the result and the reply bit filled in.
        w = write(s.conn_fd, &r, static_cast<size_t>(n));
    } while (w < 0 && errno == EINTR);
    hlog(s, "MAIN:cmdFunction send[0x%X]:dataLen[%d]writeLen[%d]\n", r.cmd, static_cast<int>(n),
         static_cast<int>(w));
    close_conn(s);
}

}  // namespace

bool server_open(State &s)
{
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", SLOG_DIR, SLOG_SOCKET_NAME);
    s.listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) {
        hlog(s, "ERROR:serverOpen:socket(%d)\n", errno);
        return false;
    }
    // A socket file left from an earlier run would make bind fail with EADDRINUSE.
    unlink(addr.sun_path);
    const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + strlen(addr.sun_path));
    if (bind(s.listen_fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        hlog(s, "ERROR:serverOpen:bind(%d)\n", errno);
        return false;
    }
    if (listen(s.listen_fd, 1) != 0) {
        hlog(s, "ERROR:serverOpen:listen(%d)\n", errno);
        return false;
    }
    struct stat st;
    if (stat(addr.sun_path, &st) != 0) {
        hlog(s, "ERROR:serverOpen:stat(%d)\n", errno);
        return false;
    }
    // The umask trims the mode bind gives the file, and on Linux a client needs write permission
    // to connect. A file made as 0755 becomes 0775; 07777 strips the file type bits that st_mode
    // also holds.
    chmod(addr.sun_path, (st.st_mode | 0775) & 07777);
    return true;
}

void close_listen(State &s)
{
    if (s.listen_fd >= 0)
        close(s.listen_fd);
    s.listen_fd = -1;
    close_conn(s);
}

void server_accept(State &s)
{
    // While a connection is held, no other is accepted; newcomers wait in the listen backlog.
    if (s.conn_fd < 0) {
        s.conn_fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (s.conn_fd < 0) {
            hlog(s, "ERROR(%d):proc_cmdMessage:accept.\n", errno);
            return;
        }
        s.conn_since_ms = mono_ms();
        int fl = fcntl(s.conn_fd, F_GETFL);
        // Without O_NONBLOCK a client that connects and sends nothing would block the read in
        // server_read, and the daemon with it.
        if (fl < 0 || fcntl(s.conn_fd, F_SETFL, fl | O_NONBLOCK) != 0) {
            hlog(s, "ERROR(%d):proc_cmdMessage:fcntl.\n", errno);
            close_conn(s);
            return;
        }
    }
    server_read(s);
}

void server_read(State &s)
{
    if (s.conn_fd < 0)
        return;
    slog_request_t r;
    // One read is taken as the request, so fields beyond the received bytes must already be zero.
    memset(&r, 0, sizeof r);
    ssize_t n;
    do {
        n = read(s.conn_fd, &r, sizeof r);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The time runs from the accept, so repeated calls do not extend it.
        if (mono_ms() - s.conn_since_ms >= kSilentMs)
            close_conn(s);
        else
            hlog(s, "MAIN:proc_cmdMessage:read again.\n");
        return;
    }
    if (n <= 0) {
        if (n < 0)
            hlog(s, "ERROR(%d):receive_cmdMessage:read.\n", errno);
        close_conn(s);
        return;
    }
    process(s, r, n);
}

// Drops a silent client without reading, for when no data arrives that would lead to server_read.
void server_expire(State &s)
{
    if (s.conn_fd >= 0 && mono_ms() - s.conn_since_ms >= kSilentMs)
        close_conn(s);
}

}  // namespace histlogd
