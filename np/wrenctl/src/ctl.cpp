// wrenctl: the shared pieces of the sub-commands.
#include "ctl.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>

#include "tarn/numread.h"
#include "tarnfdb.h"

namespace wrenctl {

// The silent check comes before va_start, so the early return leaves no argument list open.
void Ctl::say(const char *format, ...) const
{
    if (silent)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void Ctl::warn(const char *format, ...) const
{
    if (silent)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int Dev::open()
{
    if (dev_.open(ctl_.device, O_RDWR) == 0)
        return 0;
    ctl_.say(" %s:open error \n", ctl_.device);
    return kNoDevice;
}

int Dev::quiet(uint32_t code, void *block, std::size_t n)
{
    // errno is read straight after the failed request, before another library call can change it.
    if (dev_.request(code, block, n) >= 0)
        return 0;
    return errno;
}

int Dev::request(uint32_t code, void *block, std::size_t n, const char *what)
{
    // The error number is saved before say() prints, since printing may overwrite errno.
    const int e = quiet(code, block, n);
    if (e != 0)
        ctl_.say(" %s:%s rv(%d)\n", ctl_.device, what, e);
    return e;
}

std::optional<int32_t> number(const char *word)
{
    return word ? tarn::read_dec(word) : std::nullopt;
}

int np_port(const Ctl &ctl, int32_t port)
{
    // In real mode the number passes through unchanged and without a range check.
    if (ctl.real)
        return port;
    return tarnfdb_np_port(port);
}

int bridge_port_of(int npport)
{
    if (npport >= 1 && npport <= 10)
        return npport;
    // NP ports 11 to 74 map to 101 to 164, for example 11 + 90 = 101. Port 0 or 75 falls through
    // to -1.
    if (npport >= 11 && npport <= 74)
        return npport + 90;
    return -1;
}

int shown_port(const Ctl &ctl, int npport)
{
    return ctl.real ? npport : bridge_port_of(npport);
}

} // namespace wrenctl
