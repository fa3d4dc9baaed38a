// Control requests to histlogd: libperfmon's exchange at histlogd's socket.

#include <cstring>

#include "histlog.h"
#include "layout.h"
#include "tarn/export.h"

namespace {

constexpr perfmon::Voice kVoice = {"libslog", "libslog:socket", "libslog:connect", "libslog:write",
                                   "libslog:read"};

}  // namespace

TARN_EXPORT int libslog_SendCommand(unsigned long debug, slog_request_t *req)
{
    return perfmon::exchange_at(SLOG_DIR "/" SLOG_SOCKET_NAME, kVoice, debug, req);
}
