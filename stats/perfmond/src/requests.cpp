// The daemon's socket: one 88-byte request and one reply per connection.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "daemon.h"
#include "layout.h"

namespace perfmond {

// Takes one request per connection, carries it out on the daemon's own tables and sends the same
// record back as the reply. server_read fetches the record, process hands it to answer_request for
// the length checks, and dispatch picks the action from the command number. Changed tables are
// published to shared memory before the reply goes out. conn_fd is shared with the main loop,
// which watches the listening socket only while it is -1, so code here that is done with a
// connection must go through close_conn.
volatile sig_atomic_t g_stop = 0;

namespace {

// Monotonic, so setting the system's time neither cuts a connection off early nor keeps a silent
// one.
int64_t mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void close_conn(Daemon &d)
{
    if (d.conn_fd >= 0)
        close(d.conn_fd);
    d.conn_fd = -1;
}

// Compares up to each field's length. dispatch has already checked that the request's names end
// within their fields.
bool same_names(const smtnce_counter_t &c, const smtnce_request_t &r)
{
    return strncmp(c.group, r.group, SMTNCE_GROUP_LEN) == 0 &&
           strncmp(c.statistic, r.statistic, SMTNCE_STAT_LEN) == 0 &&
           strncmp(c.index, r.index, SMTNCE_INDEX_LEN) == 0;
}

// Zeroes a slot's sample in every click of the type's ring.
void zero_samples(Daemon &d, int m, unsigned slot)
{
    Locked lock(d.store.samples(m));
    if (!lock.held())
        return;
    // The ring is ordered by click first, so one slot's samples lie apart and are cleared one at a
    // time.
    for (unsigned k = 0; k < d.types[m - 1].clicks; ++k)
        memset(d.store.sample(m, k, slot), 0, sizeof(smtnce_sample_t));
}

// A value of 0 asks for the lowest free slot and refuses names already registered in this type.
// Any other value names the slot, counted from 1, and replaces what it held: 3 means slot 2. The
// change is made in the daemon's own table; clients see it when answer_request publishes.
int set_counter(Daemon &d, int m, const smtnce_request_t &r)
{
    TypeRecord &t = d.types[m - 1];
    int slot = -1;
    if (r.value == 0) {
        // The scan goes on after a free slot is found, because the same names may be registered
        // further up.
        for (unsigned i = 0; i < t.slots; ++i) {
            const smtnce_counter_t &c = t.counters[i];
            if (c.flags & SMTNCE_DEF_INUSE) {
                if (same_names(c, r))
                    return SMTNCE_ERR_EXISTS;
            } else if (slot < 0) {
                slot = static_cast<int>(i);
            }
        }
        if (slot < 0)
            return SMTNCE_ERR_NOSLOT;
    } else {
        if (r.value > t.slots)
            return SMTNCE_ERR_NOSLOT;
        slot = static_cast<int>(r.value - 1);
    }
    smtnce_counter_t &c = t.counters[slot];
    memset(&c, 0, sizeof c);
    c.flags = SMTNCE_DEF_INUSE;
    perfmon::copy_name(c.group, sizeof c.group, r.group);
    perfmon::copy_name(c.statistic, sizeof c.statistic, r.statistic);
    perfmon::copy_name(c.index, sizeof c.index, r.index);
    // What an earlier counter of the slot left never counts for this one.
    zero_samples(d, m, static_cast<unsigned>(slot));
    plog(d, "MAIN:Set_COUNTER[%d](%d:%s/%s/%s)[%d] OK.\n", static_cast<int>(t.index), m, c.group,
         c.statistic, c.index, slot);
    return 0;
}

int clear_counter(Daemon &d, int m, const smtnce_request_t &r)
{
    // Counters are cleared by name, never by slot number.
    if (r.value != 0)
        return SMTNCE_ERR_NOTREG;
    TypeRecord &t = d.types[m - 1];
    for (unsigned i = 0; i < t.slots; ++i) {
        smtnce_counter_t &c = t.counters[i];
        if (!(c.flags & SMTNCE_DEF_INUSE) || !same_names(c, r))
            continue;
        // The log line below takes the names from the request, since the record is all zeros by
        // then.
        memset(&c, 0, sizeof c);
        zero_samples(d, m, i);
        plog(d, "MAIN:Clear_COUNTER(%d:%.15s/%.23s/%.35s)[%x] OK.\n", m, r.group, r.statistic,
             r.index, i);
        return 0;
    }
    return SMTNCE_ERR_NOTREG;
}

int clear_histories(Daemon &d)
{
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        TypeRecord &t = d.types[m - 1];
        // Held for one type at a time and released at the end of each turn. If a lock fails, the
        // types before it stay cleared and the rest keep their histories.
        Locked lock(d.store.samples(m));
        if (!lock.held()) {
            plog(d, "ERROR:flush semLock.\n");
            return SMTNCE_ERR_FLUSH;
        }
        smtnce_samplehdr_t *h = d.store.header(m);
        for (unsigned k = 0; k < t.clicks; ++k) {
            d.store.ring(m, k)->seqno = 0;
            // Clears a click in one go, which relies on the samples of all its slots lying side by
            // side from slot 0.
            memset(d.store.sample(m, k, 0), 0, sizeof(smtnce_sample_t) * t.slots);
        }
        h->current = 0;
        // The next sampling is number 1 again and so counts as the first. The registered counters
        // stay.
        t.seqno = 1;
    }
    return 0;
}

// The result of one request; `changed` when the tables are to be published.
int dispatch(Daemon &d, const smtnce_request_t &r, ssize_t n, bool &changed)
{
    const unsigned cmd = r.cmd;
    // This and the next two commands come before the check for a full record, so a bare 8-byte
    // head is enough for them.
    if (cmd == SMTNCE_CMD_DEBUG) {
        debug_dump(d);
        return 0;
    }
    if (cmd == SMTNCE_CMD_STOP) {
        // Only the flag is set here, so the reply still goes out before the loop sees it and ends.
        g_stop = 1;
        return 0;
    }
    if (cmd == SMTNCE_CMD_CLEAR_LOG)
        return clear_histories(d);
    // Type m is set by 16 + 32 * (m - 1) and cleared by 32 * m. For the ten types the sets run
    // from 0x10 to 0x130 and the clears from 0x20 to 0x140.
    const bool set = cmd % 32 == 16 && cmd <= 0x130u;
    const bool clear = cmd % 32 == 0 && cmd >= 0x20u && cmd <= 0x140u;
    if (!set && !clear) {
        plog(d, "MAIN:cmdFunction illegal cmdID.\n");
        return SMTNCE_ERR_CMDID;
    }
    // A counter request carries its three names, each ended within its field.
    if (n < static_cast<ssize_t>(sizeof r) || !perfmon::terminated(r.group, sizeof r.group) ||
        !perfmon::terminated(r.statistic, sizeof r.statistic) ||
        !perfmon::terminated(r.index, sizeof r.index)) {
        plog(d, "MAIN:cmdFunction illegal data length.\n");
        return SMTNCE_ERR_LENGTH;
    }
    // 0xF0 is 240, a set: (240 - 16) / 32 + 1 = 8. 0xA0 is 160, a clear: 160 / 32 = 5.
    const int m = set ? static_cast<int>((cmd - 16) / 32 + 1) : static_cast<int>(cmd / 32);
    const int result = set ? set_counter(d, m, r) : clear_counter(d, m, r);
    changed = result == 0;
    return result;
}

// The least data a format carries.
ssize_t format_min(unsigned format)
{
    switch (format) {
    case 1: return 8;
    // The value and the three names of a counter request.
    case 2: return 80;
    case 3: return 28;
    default: return 0;
    }
}

void process(Daemon &d, smtnce_request_t &r, ssize_t n)
{
    const int result = answer_request(d, r, n);
    ssize_t w;
    do {
        // The reply is as long as the request was, because the record is changed in place and n
        // bytes go back. An interrupted write is repeated.
        w = write(d.conn_fd, &r, static_cast<size_t>(n));
    } while (w < 0 && errno == EINTR);
    plog(d, "MAIN:cmdFunction RV[%d]send[0x%X]:dataLen[%d]writeLen[%d]\n", result, r.cmd,
         static_cast<int>(n), static_cast<int>(w));
    if (w < 0)
        plog(d, "ERROR(%d):receive_cmdMessage:write.\n", errno);
    close_conn(d);
}

}  // namespace

// The head is 8 bytes, and the data must cover both the length the record states and the least its
// format needs. 88 bytes with a datalen of 80 and format 2 pass; 50 bytes with the same head fail,
// as 50 < 88. A refused request is turned into a reply too, with the error as its result.
int answer_request(Daemon &d, smtnce_request_t &r, ssize_t n)
{
    int result;
    bool changed = false;
    if (n < 8 || n < 8 + static_cast<ssize_t>(r.datalen)) {
        plog(d, "MAIN:cmdFunction illegal length.\n");
        result = SMTNCE_ERR_LENGTH;
    } else if (n - 8 < format_min(r.format)) {
        plog(d, "MAIN:cmdFunction illegal data length.\n");
        result = SMTNCE_ERR_LENGTH;
    } else {
        plog(d, "MAIN:cmdFunction recv[0x%X]:[%d][0x%X][%d]\n", r.cmd, static_cast<int>(n - 8),
             r.format, r.datalen);
        result = dispatch(d, r, n, changed);
    }
    // Before process writes the reply, so a client that reads success already finds the change in
    // the directory.
    if (changed)
        publish(d, true);
    r.result = static_cast<int16_t>(result);
    r.cmd = static_cast<uint16_t>(r.cmd | SMTNCE_REPLY_BIT);
    return result;
}

bool server_open(Daemon &d)
{
    d.addr.sun_family = AF_UNIX;
    snprintf(d.addr.sun_path, sizeof d.addr.sun_path, "%s/%s", SMTNCE_DIR, SMTNCE_SOCKET_NAME);
    d.listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d.listen_fd < 0) {
        plog(d, "ERROR:serverOpen:socket(%d)\n", errno);
        return false;
    }
    // bind fails when the path exists, for instance a socket file left by an earlier run.
    unlink(d.addr.sun_path);
    const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) +
                                                 strlen(d.addr.sun_path));
    if (bind(d.listen_fd, reinterpret_cast<sockaddr *>(&d.addr), len) != 0) {
        plog(d, "ERROR:serverOpen:bind(%d)\n", errno);
        return false;
    }
    if (listen(d.listen_fd, 1) != 0) {
        plog(d, "ERROR:serverOpen:listen(%d)\n", errno);
        return false;
    }
    struct stat st;
    if (stat(d.addr.sun_path, &st) != 0) {
        plog(d, "ERROR:serverOpen:stat(%d)\n", errno);
        return false;
    }
    // bind made the file under the process's umask, so the missing permission bits are added: 0755
    // becomes 0775. The mask drops the file type that st_mode also holds.
    chmod(d.addr.sun_path, (st.st_mode | 0775) & 07777);
    return true;
}

void server_accept(Daemon &d)
{
    if (d.conn_fd < 0) {
        d.conn_fd = accept4(d.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (d.conn_fd < 0) {
            plog(d, "ERROR(%d):proc_cmdMessage:accept.\n", errno);
            return;
        }
        d.conn_since_ms = mono_ms();
        // The loop has one thread, so a blocking read on a client that sends nothing would hold up
        // the samplings.
        int fl = fcntl(d.conn_fd, F_GETFL);
        if (fl < 0 || fcntl(d.conn_fd, F_SETFL, fl | O_NONBLOCK) != 0) {
            plog(d, "ERROR(%d):proc_cmdMessage:fcntl.\n", errno);
            close_conn(d);
            return;
        }
    }
    // The request is often there already. If not, the read finds nothing and the connection stays
    // pending for the main loop.
    server_read(d);
}

void server_read(Daemon &d)
{
    if (d.conn_fd < 0)
        return;
    smtnce_request_t r;
    memset(&r, 0, sizeof r);
    ssize_t n;
    do {
        // One read has to bring the whole request: nothing is gathered over several reads, and a
        // first part on its own is judged by its own length.
        n = read(d.conn_fd, &r, sizeof r);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A client that connects and says nothing may keep the daemon's one
        // place for no longer than kSilentMs.
        if (mono_ms() - d.conn_since_ms >= kSilentMs)
            close_conn(d);
        else
            plog(d, "MAIN:proc_cmdMessage:read again.\n");
        return;
    }
    // At 0 the client closed without sending anything, so there is nobody to answer.
    if (n <= 0) {
        if (n < 0)
            plog(d, "ERROR(%d):receive_cmdMessage:read.\n", errno);
        close_conn(d);
        return;
    }
    process(d, r, n);
}

// Needed besides the check in server_read, which is not called while a client stays silent, since
// select does not report its descriptor.
void server_expire(Daemon &d)
{
    if (d.conn_fd >= 0 && mono_ms() - d.conn_since_ms >= kSilentMs)
        close_conn(d);
}

// Logs through plog_always, so the dump is written even without -d.
void debug_dump(Daemon &d)
{
    plog_always(d, "======= SERVER DATA =========\n");
    plog_always(d, " ownName[%s]\n", d.own_name);
    plog_always(d, " logName[%s]\n", d.log_name ? d.log_name : "");
    plog_always(d, " debugFlg=%d \n", d.flags);
    plog_always(d, " wait_socket[0x%0X] interp[0x%0X]\n", d.listen_fd,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(d.interp)));
    plog_always(d, "--- Export Ctl DATA ---\n");
    for (const TypeRecord &t : d.types)
        plog_always(d, " [%d]:[0x%0X]ents[%d]sels[%d]itvl[%d]sched[%lu]cur[%lu]\n",
                    static_cast<int>(t.index), static_cast<unsigned>(reinterpret_cast<uintptr_t>(t.counters)),
                    t.clicks, t.slots, static_cast<int>(t.interval), static_cast<unsigned long>(t.sched),
                    static_cast<unsigned long>(t.seqno));
    plog_always(d, "--- Select Counter ---\n");
    // Lists the daemon's own tables, not the copies published in the directory.
    for (const TypeRecord &t : d.types) {
        for (unsigned i = 0; i < t.slots; ++i) {
            const smtnce_counter_t &c = t.counters[i];
            if (!(c.flags & SMTNCE_DEF_INUSE))
                plog_always(d, " [%d][%d] Not Specified\n", static_cast<int>(t.index), i);
            else
                plog_always(d, " [%d][%d] %s %s %s [rec:%d]\n", static_cast<int>(t.index), i, c.group,
                            c.statistic, c.index, c.flags);
        }
    }
    plog_always(d, "---- SHM_DB ----\n");
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n) {
        const SegHandle &s = d.store.seg(n);
        plog_always(d, "[%d]:key=0x%X id=%d dbtype=%d semaphore=%d addr=0x%X\n", n,
                    static_cast<unsigned>(s.key), s.shmid, s.number, s.semid,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.addr)));
    }
}

}  // namespace perfmond
