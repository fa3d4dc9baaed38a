// echomonctl: show_group and show_host, as XML for the front end or as text.
#include "ctl.h"

#include <cstring>

namespace tarn::keepalive {

namespace {

const char *condition_name(uint8_t c)
{
    // A group that goes down with one host reads OR. Any other stored value reads AND, not just
    // the alldown one.
    return c == ECHOMON_DOWN_ONE ? "OR" : "AND";
}

const char *group_admin_name(uint8_t a)
{
    return a == ECHOMON_ENABLED ? "ENABLE" : "DISABLE";
}

const char *host_admin_name(uint8_t a)
{
    // The test is the other way round from the group's: only 1 reads DISABLE, and any other value,
    // 0 included, reads ENABLE.
    return a == 1 ? "DISABLE" : "ENABLE";
}

// The interface name as the record holds it, NUL-padded or filling all 16
// bytes.
std::string_view ifname(const echomon_host_t &h)
{
    // The view points into the record, so it must not outlive `h`.
    return {h.interface, strnlen(h.interface, sizeof h.interface)};
}

void group_xml(xml::Writer &w, const echomon_group_t &g, int no)
{
    // One hostnumber element is written for each filled slot, so the element repeats and is absent
    // for a group without hosts.
    w.start_block("icmpkeepalive").leaff("number", "%d", g.number).leaff("hostcount", "%d", g.hostcount);
    for (uint8_t hn : g.hostlist)
        if (hn != ECHOMON_EMPTY)
            w.leaff("hostnumber", "%d", hn);
    w.leaf("downcondition", condition_name(g.downcondition));
    // The front end's own lines for the group come from its profile script.
    run_profile("-show", no, false);
    // These elements follow the script's output inside the same block. The final end() closes the
    // icmpkeepalive block opened at the top.
    w.leaf("adminstate", group_admin_name(g.adminstate))
        .leaf("state", echomonshm_group_state_name(g.state))
        .leaff("uphost", "%d", g.uphost)
        .leaff("downhost", "%d", g.downhost)
        .leaff("inithost", "%d", g.inithost)
        .leaff("upcount", "%d", static_cast<int>(g.upcount))
        .leaff("downcount", "%d", static_cast<int>(g.downcount))
        .leaff("lastuptime", "%d", static_cast<int>(g.lastuptime.sec))
        .leaff("lastdowntime", "%d", static_cast<int>(g.lastdowntime.sec))
        .end();
}

void group_text(const echomon_group_t &g)
{
    std::printf("--------------------\ngroupnumber: %d\nhost_cnt: %d\n", g.number, g.hostcount);
    // The index printed is the slot in the list, not a running count: after a delete in the
    // middle, host[0] and host[2] can appear without host[1].
    for (int i = 0; i < ECHOMON_GROUP_HOSTS; ++i)
        if (g.hostlist[i] != ECHOMON_EMPTY)
            std::printf("host[%d]: %d\n", i, g.hostlist[i]);
    // Text mode also shows the change bits, in hexadecimal, the valid mark and the start flag,
    // which group_xml leaves out.
    std::printf("downcondition: %s\nadminstate : %s\nstate : %s\n"
                "uphost : %d \ndownhost : %d \ninithost : %d \n"
                "upcount : %d \ndowncount : %d \nlastuptime : %d \nlastdowntime : %d \n"
                "change : %x \nvalid : %d \nstart_flag : %d \n",
                condition_name(g.downcondition), group_admin_name(g.adminstate),
                echomonshm_group_state_name(g.state), g.uphost, g.downhost, g.inithost,
                static_cast<int>(g.upcount), static_cast<int>(g.downcount),
                static_cast<int>(g.lastuptime.sec), static_cast<int>(g.lastdowntime.sec), g.change,
                g.valid, g.startflag);
}

void host_xml(xml::Writer &w, const echomon_host_t &h)
{
    // The counters are unsigned but the format takes an int, so each is converted first, and a
    // value above 2147483647 prints as a negative number.
    auto count = [&](const char *name, uint32_t v) { w.leaff(name, "%d", static_cast<int>(v)); };
    // An unset source or gateway address is still written, as an empty element, because dotted()
    // gives an empty text for 0.
    w.start_block("icmpkeepalivehost")
        .leaff("number", "%d", h.number)
        .leaff("groupnumber", "%d", h.groupnumber)
        .leaf("dstaddr", dotted(h.dstaddr).text)
        .leaf("srcaddr", dotted(h.srcaddr).text)
        .leaf("gwaddr", dotted(h.gwaddr).text)
        .leaf("interface", ifname(h))
        .leaff("uint", "%d", h.uint_)
        .leaff("dint", "%d", h.dint)
        .leaff("uwint", "%d", h.uwint)
        .leaff("dwint", "%d", h.dwint)
        .leaff("ucnt", "%d", h.ucnt)
        .leaff("dcnt", "%d", h.dcnt)
        .leaf("state", echomonshm_host_state_name(h.state))
        .leaff("nexttxtime", "%d", h.nexttxtime)
        .leaff("lastseqno", "%d", h.lastseqno);
    count("upcount", h.upcount);
    count("downcount", h.downcount);
    count("upwaitcount", h.upwaitcount);
    count("downwaitcount", h.downwaitcount);
    count("sendcount", h.sendcount);
    count("sendngcount", h.sendngcount);
    count("recvcount", h.recvcount);
    count("curokcount", h.curokcount);
    count("curngcount", h.curngcount);
    count("lastuptime", h.lastuptime.sec);
    count("lastdowntime", h.lastdowntime.sec);
    // The end() here closes the block opened at the top of the function, so any new element has to
    // go before it.
    w.leaf("adminstate", host_admin_name(h.adminstate)).end();
}

void host_text(const echomon_host_t &h)
{
    std::string_view name = ifname(h);
    // Each dotted() call returns its own buffer by value, so three addresses can stand in one
    // printf without overwriting each other. The interface name is printed with its length because
    // it may lack a terminator.
    std::printf("--------------------\nhostnumber: %d\ngroupnumber: %d\n"
                "dstaddr: %s \nsrcaddr: %s \ngwaddr: %s \ninterface : %.*s \nifindex : %d \n",
                h.number, h.groupnumber, dotted(h.dstaddr).text, dotted(h.srcaddr).text,
                dotted(h.gwaddr).text, static_cast<int>(name.size()), name.data(),
                static_cast<int>(h.ifindex));
    std::printf("uint : %d \ndint : %d \nuwint : %d \ndwint : %d \nucnt : %d \ndcnt : %d \n"
                "state     : %s \nrecvflag  : %s \nnexttx    : %d \nlastseqno : %d \n",
                h.uint_, h.dint, h.uwint, h.dwint, h.ucnt, h.dcnt, echomonshm_host_state_name(h.state),
                h.recvflag == 1 ? "RECVOK" : "RECVNG", h.nexttxtime, h.lastseqno);
    // The valid field reads CREATE only for 1 and DELETE for anything else, so a number never used
    // also shows DELETE. Here change is printed in decimal, unlike in the group listing.
    std::printf("upcount   : %d \ndowncount : %d \nupwait    : %d \ndownwait  : %d \n"
                "sendcount : %d \nsendngcnt : %d \nrecvcount : %d \ncurokcount: %d \n"
                "curngcount: %d \nlastuptime: %d \nlastdownti: %d \nadminstate: %s \n"
                "valid     : %s \nchange    : %d \n",
                static_cast<int>(h.upcount), static_cast<int>(h.downcount),
                static_cast<int>(h.upwaitcount), static_cast<int>(h.downwaitcount),
                static_cast<int>(h.sendcount), static_cast<int>(h.sendngcount),
                static_cast<int>(h.recvcount), static_cast<int>(h.curokcount),
                static_cast<int>(h.curngcount), static_cast<int>(h.lastuptime.sec),
                static_cast<int>(h.lastdowntime.sec), host_admin_name(h.adminstate),
                h.valid == 1 ? "CREATE" : "DELETE", h.change);
}

// One show: its mode word and whether records that do not exist are left
// out. Prints the envelope around the blocks.
class Show {
public:
    // XML answers leave out missing records in every mode, while text does so only for "validall".
    // Text mode can therefore show the raw record of a number that was never created.
    Show(const Ctl &ctl, const char *mode, bool validall)
        : ctl_(ctl), skip_missing_(ctl.xml || validall)
    {
        if (ctl_.xml)
            w_.start_block("response").start_block("data").leaf("mode", mode);
        else if (ctl_.text())
            std::printf("mode: %s\n", mode);
    }

    int finish()
    {
        // Closes the data block, then adds the result next to it inside the response. It must come
        // after the last group() or host() call.
        if (ctl_.xml)
            w_.end().leaf("result", "OK").end();
        return result_;
    }

    void group(int no)
    {
        echomon_group_t g;
        // The read fills `g` before read() judges its result, so the record is used only when the
        // call succeeded.
        if (!read(echomonshm_cmd_group_read(no, &g)))
            return;
        if (skip_missing_ && !exists(g))
            return;
        if (ctl_.xml)
            group_xml(w_, g, no);
        else if (ctl_.text())
            group_text(g);
    }

    void host(int no)
    {
        echomon_host_t h;
        if (!read(echomonshm_cmd_host_read(no, &h)))
            return;
        if (skip_missing_ && !exists(h))
            return;
        if (ctl_.xml)
            host_xml(w_, h);
        else if (ctl_.text())
            host_text(h);
    }

    // The hosts listed by group `no`.
    void hosts_of(int no)
    {
        // The group is read again, under the same lock as the first time, so the list matches the
        // group just shown. Each host then passes through host(), with its own read and missing
        // check.
        echomon_group_t g;
        if (!read(echomonshm_cmd_group_read(no, &g)))
            return;
        for (uint8_t hn : g.hostlist)
            if (hn != ECHOMON_EMPTY)
                host(hn);
    }

private:
    bool read(int rc)
    {
        if (rc >= 0)
            return true;
        // A failure is noted and the show goes on with the next record. A later failure replaces
        // the result, while a later success does not clear it.
        result_ = ctl_.inner(rc);
        if (ctl_.text())
            std::printf("readerr(%d)\n", rc);
        return false;
    }

    const Ctl &ctl_;
    xml::Writer w_{stdout, kAnswerStyle};
    bool skip_missing_;
    int result_ = 0;
};

}  // namespace

int cmd_show_group(const Ctl &ctl, Args args)
{
    if (args.empty())
        return ctl.fail(kFewArgs);
    const char *mode;
    int first = 1, last = ECHOMON_MAX_GROUPS;
    // The two words select the whole range and differ only in whether text mode leaves out missing
    // groups.
    if (std::strcmp(args[0], "all") == 0 || std::strcmp(args[0], "validall") == 0) {
        mode = args[0];
    } else {
        if (int r = read_record_number(ctl, args[0], first))
            return r;
        last = first;
        // "family" shows the group followed by its hosts. It needs a number and then "all";
        // another second word is ignored and gives "single".
        mode = args.size() > 1 && std::strcmp(args[1], "all") == 0 ? "family" : "single";
    }
    // The lock is taken only after the words have been checked and is held until finish() has run,
    // so all blocks come from one locked view of the store.
    Store store;
    if (int r = store.open(ctl, Store::Lock::read))
        return r;
    Show show(ctl, mode, std::strcmp(mode, "validall") == 0);
    for (int no = first; no <= last; ++no)
        show.group(no);
    // Only a single number can lead to this mode, so `first` is the one group shown above.
    if (std::strcmp(mode, "family") == 0)
        show.hosts_of(first);
    return show.finish();
}

int cmd_show_host(const Ctl &ctl, Args args)
{
    if (args.empty())
        return ctl.fail(kFewArgs);
    const char *mode;
    int first = 1, last = ECHOMON_MAX_HOSTS;
    if (std::strcmp(args[0], "all") == 0 || std::strcmp(args[0], "validall") == 0) {
        mode = args[0];
    } else {
        auto n = read_number(args[0]);
        // The two errors differ by side: a word that is no number or a number too high gives
        // result 16, while 0 or a negative one gives 18.
        if (!n || *n > ECHOMON_MAX_HOSTS)
            return ctl.fail(kWrong, args[0]);
        if (*n < 1)
            return ctl.fail(kOutOfRange, args[0]);
        first = last = *n;
        mode = "single";
    }
    Store store;
    if (int r = store.open(ctl, Store::Lock::read))
        return r;
    // The mode word serves both as the label in the answer and as the switch for skipping. For
    // "single" the switch is off, so text mode prints the host even when it does not exist.
    Show show(ctl, mode, std::strcmp(mode, "validall") == 0);
    for (int no = first; no <= last; ++no)
        show.host(no);
    return show.finish();
}

}  // namespace tarn::keepalive
