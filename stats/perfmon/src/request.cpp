// Control requests: one 88-byte record to the daemon's socket and one reply
// per connection.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "layout.h"
#include "tarn/export.h"

namespace {

// A daemon that takes a request but never answers it must not hold a
// client for ever.
constexpr int kReplySeconds = 10;

// Reads the reply whole, however many pieces it arrives in: the bytes read.
ssize_t read_reply(int fd, smtnce_request_t *req)
{
    auto *p = reinterpret_cast<char *>(req);
    size_t got = 0;
    while (got < sizeof *req) {
        ssize_t n = read(fd, p + got, sizeof *req - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return got ? static_cast<ssize_t>(got) : -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

namespace perfmon {

int exchange_at(const char *path, const Voice &voice, unsigned long debug, smtnce_request_t *req)
{
    const uint16_t sent = req->cmd;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror(voice.socket);
        return SMTNCE_ERR_SOCKET;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        perror(voice.connect);
        close(fd);
        return SMTNCE_ERR_SOCKET;
    }
    const struct timeval tv = {kReplySeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t w;
    do {
        w = write(fd, req, sizeof *req);
    } while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(sizeof *req)) {
        perror(voice.write);
        close(fd);
        return SMTNCE_ERR_WRITE;
    }
    if (debug & 1)
        fprintf(stderr, "%s:[cmdID=0x%X] send Ok\n", voice.tag, sent);
    ssize_t n = read_reply(fd, req);
    close(fd);
    if (n < 0)
        perror(voice.read);
    // No reply, or less than its head: the request's own bytes are still in
    // the record and say nothing of the outcome.
    if (n < 8)
        return SMTNCE_ERR_READ;
    if (!(req->cmd & SMTNCE_REPLY_BIT))
        return 0;
    const uint16_t got = static_cast<uint16_t>(req->cmd & ~SMTNCE_REPLY_BIT);
    if (got != sent) {
        if (debug & 1)
            fprintf(stderr, "%s:[cmdID=0x%X] cmdID Error\n", voice.tag, sent);
        return req->result;
    }
    if (req->result == 0) {
        if (debug & 1)
            fprintf(stderr, "%s:[cmdID=0x%X] recv Ok\n", voice.tag, sent);
        return 0;
    }
    if (debug & 1)
        fprintf(stderr, "%s:[cmdID=0x%X result=%d] exec Error\n", voice.tag, sent, req->result);
    return req->result;
}

}  // namespace perfmon

namespace {

constexpr perfmon::Voice kVoice = {"libsmtnce", "libev:socket", "libev:connect", "libev:write",
                                   "libev:read"};

int exchange(unsigned debug, smtnce_request_t *req)
{
    return perfmon::exchange_at(SMTNCE_DIR "/" SMTNCE_SOCKET_NAME, kVoice, debug, req);
}

int plain(unsigned debug, uint16_t cmd)
{
    smtnce_request_t req;
    memset(&req, 0, sizeof req);
    req.cmd = cmd;
    return exchange(debug, &req);
}

// A counter request for the counter's mtype: `set` registers it, else it is
// unregistered. Names are cut as the queries cut them, so what is
// registered is found again.
int counter(unsigned debug, bool set, const char *group, const char *statistic, const char *index)
{
    const int m = libsmtnce_get_mtntype(group, statistic, index);
    if (m < 0)
        return SMTNCE_ERR_NOTREG;
    if (m < 1 || m > SMTNCE_MTYPES)
        return SMTNCE_ERR_ARGS;
    smtnce_request_t req;
    memset(&req, 0, sizeof req);
    req.cmd = static_cast<uint16_t>(set ? SMTNCE_CMD_SET(m) : SMTNCE_CMD_CLEAR(m));
    req.format = 2;
    req.datalen = 80;
    perfmon::copy_name(req.group, sizeof req.group, group);
    perfmon::copy_name(req.statistic, sizeof req.statistic, statistic);
    perfmon::copy_name(req.index, sizeof req.index, index);
    return exchange(debug, &req);
}

}  // namespace

TARN_EXPORT int libsmtnce_request(unsigned int debug, smtnce_request_t *req)
{
    return exchange(debug, req);
}

TARN_EXPORT int libsmtnce_Set_Counter(unsigned int debug, const char *group, const char *statistic,
                                      const char *index)
{
    return counter(debug, true, group, statistic, index);
}

TARN_EXPORT int libsmtnce_Clear_Counter(unsigned int debug, const char *group,
                                        const char *statistic, const char *index)
{
    return counter(debug, false, group, statistic, index);
}

TARN_EXPORT int libsmtnce_Clear_Log(unsigned int debug)
{
    return plain(debug, SMTNCE_CMD_CLEAR_LOG);
}

TARN_EXPORT int libsmtnce_GracefulStop(unsigned int debug)
{
    return plain(debug, SMTNCE_CMD_STOP);
}

TARN_EXPORT int libsmtnce_Debug(unsigned int debug)
{
    return plain(debug, SMTNCE_CMD_DEBUG);
}
