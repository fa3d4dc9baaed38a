// echomonctl: the commands that rebuild the configuration.
#include "ctl.h"


#include <cstdarg>
#include <cstring>

namespace tarn::keepalive {

namespace {

// The envelope of a listing of commands and its lines.
class Listing {
public:
    // The constructor opens the XML envelope and finish() closes it, so each listing needs exactly
    // one finish() after its last line.
    explicit Listing(const Ctl &ctl) : ctl_(ctl)
    {
        if (ctl_.xml)
            w_.start_block("response").start_block("config");
    }

    int finish()
    {
        if (ctl_.xml)
            w_.end().leaf("result", "OK").end();
        return result_;
    }

    // Adds to the command being built.
    __attribute__((format(printf, 2, 3))) void add(const char *format, ...)
    {
        // vsnprintf answers the length the text would have had, not what it wrote, so the sum is
        // capped at 255, the last index of the buffer. With 250 characters held, 20 more leave
        // len_ at 255 and the line is cut short.
        if (len_ >= sizeof line_)
            return;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(line_ + len_, sizeof line_ - len_, format, args);
        va_end(args);
        if (n > 0)
            len_ = std::min(len_ + static_cast<size_t>(n), sizeof line_ - 1);
    }

    // Prints the command built and starts the next.
    void end_line()
    {
        // The view takes its length from len_, so an empty line is valid too. Silent text mode
        // prints nothing, but the length is still reset for the next command.
        std::string_view line(line_, len_);
        if (ctl_.xml) {
            w_.start("command").attribute("type", "string").text(line).end();
        } else if (ctl_.text()) {
            std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        }
        len_ = 0;
    }

    // Reads a group or host that exists; false (a failed read noted as the
    // result) for one to leave out.
    bool existing(int no, echomon_group_t &g)
    {
        // The record is looked at only after a good read, since a failed one may leave `g` unset.
        return check(echomonshm_cmd_group_read(no, &g)) && exists(g);
    }
    bool existing(int no, echomon_host_t &h)
    {
        return check(echomonshm_cmd_host_read(no, &h)) && exists(h);
    }

private:
    bool check(int rc)
    {
        // A failed read does not stop the listing: the loops go on with the next number, and the
        // latest failure is what finish() returns.
        if (rc < 0)
            result_ = ctl_.inner(rc);
        return rc >= 0;
    }

    const Ctl &ctl_;
    xml::Writer w_{stdout, kAnswerStyle};
    char line_[256];
    size_t len_ = 0;
    int result_ = 0;
};

// Prints the listing that `body` fills, under the read lock.
template <typename F> int listing(const Ctl &ctl, F body)
{
    // The store is declared before the listing, so the lock is held until the last line and the
    // closing envelope are out.
    Store store;
    if (int r = store.open(ctl, Store::Lock::read))
        return r;
    Listing out(ctl);
    body(out);
    return out.finish();
}

void config_commands(const Ctl &ctl, Listing &out)
{
    // Groups are listed before hosts because create_host refuses a group that does not exist when
    // the lines are run in order.
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no) {
        echomon_group_t g;
        if (!out.existing(no, g))
            continue;
        out.add("%s -x -s create_group %d", ctl.self, no);
        out.end_line();
        if (g.downcondition != ECHOMON_DOWN_ALL) {
            out.add("%s -x -s set_group_mode %d %s", ctl.self, no, "1down");
            out.end_line();
        }
    }
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no) {
        echomon_host_t h;
        if (!out.existing(no, h))
            continue;
        // The interface name may fill its field without a terminator, so it is printed with an
        // explicit length. The temporary from dotted() lives until the end of the call, long
        // enough for add() to copy its text.
        out.add("%s -x -s create_host %d %s %.*s", ctl.self, no, dotted(h.dstaddr).text,
                static_cast<int>(strnlen(h.interface, sizeof h.interface)), h.interface);
        if (h.gwaddr != 0)
            out.add(" gw %s", dotted(h.gwaddr).text);
        if (h.srcaddr != 0)
            out.add(" sa %s", dotted(h.srcaddr).text);
        out.add(" in %d", h.groupnumber);
        out.end_line();

        OptionValues v;
        get_options(h, v);
        bool any = false;
        for (size_t k = 0; k < kOptionCount; ++k) {
            // Leaving out the defaults loses nothing, because set_host_opts sets every unnamed
            // option back to its default. A host with six defaults gets no line at all.
            if (v[k] == kHostOptions[k].def)
                continue;
            if (!any)
                out.add("%s -x -s set_host_opts %d", ctl.self, no);
            any = true;
            out.add(" %s %d", kHostOptions[k].word, v[k]);
        }
        if (any)
            out.end_line();
    }
}

}  // namespace

int cmd_rconv_config(const Ctl &ctl, Args)
{
    return listing(ctl, [&](Listing &out) { config_commands(ctl, out); });
}

int cmd_rconv_enable(const Ctl &ctl, Args)
{
    return listing(ctl, [&](Listing &out) {
        for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no) {
            echomon_group_t g;
            // The first test also fills `g`, so the order matters. Only enabled groups are listed,
            // each with "start" so that enable_group sets the start flag again.
            if (!out.existing(no, g) || g.adminstate != ECHOMON_ENABLED)
                continue;
            out.add("%s -x -s enable_group %d %s", ctl.self, no, "start");
            out.end_line();
        }
    });
}

}  // namespace tarn::keepalive
