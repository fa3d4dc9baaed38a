// The library's shared routines: the handler list and its accessor, the
// registration bitmaps and the trace writer.

#include "internal.h"
#include "tarn/export.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kNameMax = 50;     // longest handler name handed out
constexpr std::size_t kLineMax = 1023;   // longest trace line, in characters

bool stderr_reports(const HandlerContext *ctx)
{
    return ctx != nullptr && (ctx->flags & HANDLER_TRACE_STDERR) != 0;
}

} // namespace

// The position in this array is the index that libevhdr_register takes, and the closing null is
// its only end mark, so new names go before it.
TARN_EXPORT const char *const hList[] = {
    "EV_handler_Perfmon",
    "EV_handler_Snmptrap",
    "EV_handler_SyslogLogger",
    nullptr,
};

// Answers 0 with the name copied, 1 when the index is negative or past the list, and -1 when the
// name cannot be handed out. A caller can count up from 0 until it gets 1.
TARN_EXPORT int libevhdr_register(int index, char *nameBuf, int bufLen)
{
    if (index < 0)
        return 1;
    // Walking from the start catches an index beyond the null before hList[index] is read: index 5
    // stops at i = 3. Index 3 itself passes the loop and is caught by the null test below.
    for (int i = 0; i < index; ++i)
        if (hList[i] == nullptr)
            return 1;
    const char *name = hList[index];
    if (name == nullptr)
        return 1;
    const std::size_t len = std::strlen(name);
    if (len > kNameMax || bufLen < 0 || len > static_cast<std::size_t>(bufLen) || nameBuf == nullptr)
        return -1;
    std::memcpy(nameBuf, name, len + 1);
    return 0;
}

// Sets the bit of one event id in a bitmap of nWords words. Id 0 is accepted but marks nothing; a
// negative id or one past the last word gives -1 and leaves the bitmap alone.
TARN_EXPORT int libevhdr_setIDlist(uint32_t *bitmap, int id, int nWords)
{
    if (id == 0)
        return 0;
    if (id < 0 || nWords <= 0 || libevhdr_word(static_cast<unsigned>(id)) >= static_cast<unsigned>(nWords))
        return -1;
    bitmap[libevhdr_word(static_cast<unsigned>(id))] |= libevhdr_bit(static_cast<unsigned>(id));
    return 0;
}

TARN_EXPORT void setAllEvent_inCategory(HandlerRegistration *registration, int category)
{
    if (category < 0 || category >= HANDLER_CATEGORIES)
        return;
    for (uint32_t &word : registration->bitmap[category])
        word = 0xffffffffu;
}

TARN_EXPORT int libevhdr_outputLog(const HandlerContext *context, const char *format, ...)
{
    const bool report = stderr_reports(context);
    evh::Buffer line(kLineMax + 2);
    if (!line) {
        if (report)
            std::fputs("Alloc error. \n", stderr);
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line.get(), kLineMax + 1, format, ap);
    va_end(ap);
    if (n < 0) {
        if (report)
            std::fputs("Could not format log-string\n", stderr);
        return -1;
    }
    // vsnprintf returns the length the whole text needs, so 1024 or more means it was cut. Such a
    // line is dropped, not written in part.
    if (static_cast<std::size_t>(n) > kLineMax) {
        if (report)
            std::fputs("Oversize log-string\n", stderr);
        return -2;
    }
    if (n == 0)
        return 0;
    if (report)
        std::fputs(line.get(), stderr);
    if (context == nullptr || context->logPath[0] == '\0')
        return 0;
    return evh::append_line(context, context->logPath, line.get(), static_cast<std::size_t>(n));
}

namespace evh {

int append_line(const HandlerContext *ctx, const char *path, const char *line, std::size_t len)
{
    const bool report = stderr_reports(ctx);
    // O_APPEND puts each write at the current end of the file, O_NOFOLLOW fails the open when the
    // last path component is a symbolic link, and O_CLOEXEC keeps the descriptor out of programs
    // started by exec.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (report)
            std::perror("fopen");
        return -3;
    }
    // write may take only part of the line, so the pointer and the remaining length advance
    // together until nothing is left.
    while (len > 0) {
        const ssize_t w = write(fd, line, len);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (report)
                std::perror("fputs");
            break;
        }
        line += w;
        len -= static_cast<std::size_t>(w);
    }
    close(fd);
    return 0;
}

// The high byte of an id picks the category's bitmap and the low byte the bit: 0x0702 sets id 2 in
// bitmap[7]. The high byte is not range-checked here, so callers must pass existing categories.
void register_events(HandlerRegistration *reg, std::initializer_list<uint16_t> ids)
{
    for (const uint16_t id : ids)
        libevhdr_setIDlist(reg->bitmap[id >> 8], id & 0xff, HANDLER_BITMAP_WORDS);
}

} // namespace evh
