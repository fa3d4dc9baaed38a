// The C++ runtime's throw helpers, for programs linked wholly statically.
//
// Our code is built without exceptions, but a few inline library functions
// (std::string_view::substr out of range, say) still call these helpers, and
// the runtime's own versions throw: linking them brings in the exception
// machinery, its emergency pool allocated at every start, and the demangler
// of its terminate handler. A throw could only end in terminate here anyway,
// so these end the program at once, with the reason on standard error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void die(const char *what)
{
    const char prefix[] = "fatal: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, what, strlen(what));
    (void)!write(STDERR_FILENO, "\n", 1);
    abort();
}

} // namespace

// Every helper of the runtime's object that holds them, so that object is
// never needed and cannot clash with these.
namespace std {

[[noreturn]] void __throw_bad_exception() { die("bad exception"); }
[[noreturn]] void __throw_bad_alloc() { die("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { die("bad array new length"); }
[[noreturn]] void __throw_bad_cast() { die("bad cast"); }
[[noreturn]] void __throw_bad_typeid() { die("bad typeid"); }
[[noreturn]] void __throw_logic_error(const char *what) { die(what); }
[[noreturn]] void __throw_domain_error(const char *what) { die(what); }
[[noreturn]] void __throw_invalid_argument(const char *what) { die(what); }
[[noreturn]] void __throw_length_error(const char *what) { die(what); }
[[noreturn]] void __throw_out_of_range(const char *what) { die(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char *format, ...)
{
    char what[256];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    die(what);
}
[[noreturn]] void __throw_runtime_error(const char *what) { die(what); }
[[noreturn]] void __throw_range_error(const char *what) { die(what); }
[[noreturn]] void __throw_overflow_error(const char *what) { die(what); }
[[noreturn]] void __throw_underflow_error(const char *what) { die(what); }

} // namespace std
