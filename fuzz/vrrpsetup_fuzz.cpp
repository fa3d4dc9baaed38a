/*
 * Fuzz target for vrrpsetup's words: the options of the command's own
 * source (its main renamed), read as the command reads them. A request the
 * reader accepts must be one the modes can take as it is: a configuration
 * number 1-4 or none, a mode, at most eight addresses, an interface name
 * that fits an entry and numbers in their ranges.
 *
 * Input: up to eight sentences, one a line, whose words are separated by
 * spaces or NUL bytes. The modes themselves (tables, daemons, the Tcl
 * script) are not run.
 */
#include "words.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <tcl.h>
#include <unistd.h>

#define main vrrpsetup_main
#include "vrrpsetup.cpp"
#undef main

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "vrrpsetup_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Sentences sentences(std::string_view(reinterpret_cast<const char *>(data), size), "vrrpsetup");
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        optind = 0; // getopt starts afresh, as in a new process
        vrrpsetup::Request r;
        bool help = false;
        if (!vrrpsetup::read_options(sentences.argc(k), sentences.argv(k), r, &help))
            continue;
        check(r.config_no >= 0 && r.config_no <= 4, "a configuration number out of range");
        check(r.mode != vrrpsetup::Mode::none, "no mode");
        check(r.naddr >= 0 && r.naddr <= 8, "more addresses than an entry holds");
        check(r.ifname == nullptr || std::strlen(r.ifname) < 16, "an interface name longer than an entry holds");
    }
    return 0;
}
