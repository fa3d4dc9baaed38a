// What the handlers of libevhandlers share: traces, reading a record's data
// area, Tcl through the daemon's interpreter, and words turned into one
// command.
#pragma once

#include "evhandlers.h"
#include "eventwire.h"

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace evh {

inline bool tracing(const HandlerContext *ctx)
{
    return ctx != nullptr && (ctx->flags & HANDLER_TRACE_LOG) != 0;
}

// A trace line, written only when the context asks for traces.
#define EVH_TRACE(ctx, ...)                                                                        \
    do {                                                                                           \
        if (::evh::tracing(ctx))                                                                   \
            libevhdr_outputLog((ctx), __VA_ARGS__);                                                \
    } while (0)

// The record's data area read as the layout `T` of its dataID.
template <typename T>
T data_as(const EventRecord &rec)
{
    static_assert(sizeof(T) <= sizeof rec.data);
    T v;
    std::memcpy(&v, rec.data, sizeof v);
    return v;
}

// The three 32-bit values of dataID 0x0101 (record offsets 12, 16, 20).
inline uint32_t value_at(const EventRecord &rec, unsigned i)
{
    return data_as<EventDataValues>(rec).value[i];
}

// A name field of the record as a string: its bytes up to the first NUL,
// never beyond the field, so a field that lacks its NUL is taken as it is.
template <std::size_t N>
struct FieldName {
    char text[N + 1] = {};

    explicit FieldName(const char (&field)[N])
    {
        const void *nul = std::memchr(field, 0, N);
        const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : N;
        std::memcpy(text, field, len);
    }
};

// Memory cleared on allocation and freed with its owner.
class Buffer {
public:
    explicit Buffer(std::size_t size) : p_(static_cast<char *>(std::calloc(1, size))), size_(size) {}
    ~Buffer() { std::free(p_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    char *get() const { return p_; }
    std::size_t size() const { return size_; }

private:
    char *p_;
    std::size_t size_;
};

// The context's interpreter once the Tcl calls of this library reach it
// (through the stubs table of that interpreter), or null.
Tcl_Interp *interp_of(const HandlerContext *ctx);

// Resets the interpreter's result when it goes, so one event's result never
// reaches the next.
class ResultReset {
public:
    explicit ResultReset(const HandlerContext *ctx) : interp_(interp_of(ctx)) {}
    ~ResultReset()
    {
        if (interp_)
            Tcl_ResetResult(interp_);
    }
    ResultReset(const ResultReset &) = delete;
    ResultReset &operator=(const ResultReset &) = delete;

private:
    Tcl_Interp *interp_;
};

// Writes into `buf` the command whose words are exactly `words`, each one
// literal whatever characters it holds (a Tcl list). False when there is no
// interpreter or the command does not fit.
bool command_of_words(const HandlerContext *ctx, const Buffer &buf, int count, const char *const words[]);

// Appends one line to `path`, opened anew without following a symbolic
// link. Open and write failures are reported on standard error, prefixed
// "fopen" and "fputs", when the context's flags ask for it; an open failure
// answers -3, anything else 0.
int append_line(const HandlerContext *ctx, const char *path, const char *line, std::size_t len);

// Fills the fields every _init writes: the number and the word at 56.
inline void registered_as(HandlerRegistration *reg, uint32_t number)
{
    reg->number = number;
    reg->initDone = 1;
}

// Marks each of the given event IDs in the registration.
void register_events(HandlerRegistration *reg, std::initializer_list<uint16_t> ids);

// Evaluates "source <path>" for a handler's _init; false after tracing
// `failure` with the Tcl result. The result is reset either way.
bool source_script(const HandlerContext *ctx, const char *path, const char *failure);

} // namespace evh
