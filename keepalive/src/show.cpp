// echomonctl: show_group and show_host, as XML for the front end or as text.
#include "ctl.hpp"

#include "tarn/xmlanswer.h"

#include <cstring>

namespace tarn::keepalive {

namespace {

const char *group_state_name(uint8_t s)
{
    switch (s) {
    case ECHOMON_G_INIT: return "INIT";
    case ECHOMON_G_UP: return "UP";
    case ECHOMON_G_DOWN: return "DOWN";
    case ECHOMON_G_STOP: return "STOP";
    case ECHOMON_G_STARTWAIT: return "STARTWAIT";
    default: return "unknown";
    }
}

const char *host_state_name(uint8_t s)
{
    switch (s) {
    case ECHOMON_H_STOP: return "STOP";
    case ECHOMON_H_UP: return "UP";
    case ECHOMON_H_DOWNWAIT: return "DOWNWAIT";
    case ECHOMON_H_DOWN: return "DOWN";
    case ECHOMON_H_UPWAIT: return "UPWAIT";
    default: return "INIT";
    }
}

const char *condition_name(uint8_t c)
{
    return c == ECHOMON_DOWN_ONE ? "OR" : "AND";
}

const char *group_admin_name(uint8_t a)
{
    return a == ECHOMON_ENABLED ? "ENABLE" : "DISABLE";
}

const char *host_admin_name(uint8_t a)
{
    return a == 1 ? "DISABLE" : "ENABLE";
}

// The interface name as the record holds it, NUL-padded or filling all 16
// bytes.
std::string_view ifname(const echomon_host_t &h)
{
    return {h.interface, strnlen(h.interface, sizeof h.interface)};
}

void group_xml(const echomon_group_t &g, int no)
{
    std::printf("  <icmpkeepalive>\n   <number>%d</number>\n   <hostcount>%d</hostcount>\n",
                g.number, g.hostcount);
    for (uint8_t hn : g.hostlist)
        if (hn != ECHOMON_EMPTY)
            std::printf("   <hostnumber>%d</hostnumber>\n", hn);
    std::printf("   <downcondition>%s</downcondition>\n", condition_name(g.downcondition));
    run_profile("-show", no, false);
    std::printf("   <adminstate>%s</adminstate>\n   <state>%s</state>\n"
                "   <uphost>%d</uphost>\n   <downhost>%d</downhost>\n   <inithost>%d</inithost>\n"
                "   <upcount>%d</upcount>\n   <downcount>%d</downcount>\n"
                "   <lastuptime>%d</lastuptime>\n   <lastdowntime>%d</lastdowntime>\n"
                "  </icmpkeepalive>\n",
                group_admin_name(g.adminstate), group_state_name(g.state), g.uphost, g.downhost,
                g.inithost, static_cast<int>(g.upcount), static_cast<int>(g.downcount),
                static_cast<int>(g.lastuptime.sec), static_cast<int>(g.lastdowntime.sec));
}

void group_text(const echomon_group_t &g)
{
    std::printf("--------------------\ngroupnumber: %d\nhost_cnt: %d\n", g.number, g.hostcount);
    for (int i = 0; i < ECHOMON_GROUP_HOSTS; ++i)
        if (g.hostlist[i] != ECHOMON_EMPTY)
            std::printf("host[%d]: %d\n", i, g.hostlist[i]);
    std::printf("downcondition: %s\nadminstate : %s\nstate : %s\n"
                "uphost : %d \ndownhost : %d \ninithost : %d \n"
                "upcount : %d \ndowncount : %d \nlastuptime : %d \nlastdowntime : %d \n"
                "change : %x \nvalid : %d \nstart_flag : %d \n",
                condition_name(g.downcondition), group_admin_name(g.adminstate),
                group_state_name(g.state), g.uphost, g.downhost, g.inithost,
                static_cast<int>(g.upcount), static_cast<int>(g.downcount),
                static_cast<int>(g.lastuptime.sec), static_cast<int>(g.lastdowntime.sec), g.change,
                g.valid, g.startflag);
}

void host_xml(const echomon_host_t &h)
{
    std::printf("  <icmpkeepalivehost>\n   <number>%d</number>\n   <groupnumber>%d</groupnumber>\n"
                "   <dstaddr>%s</dstaddr>\n   <srcaddr>%s</srcaddr>\n   <gwaddr>%s</gwaddr>\n"
                "   <interface>",
                h.number, h.groupnumber, dotted(h.dstaddr).text, dotted(h.srcaddr).text,
                dotted(h.gwaddr).text);
    xml::put_escaped(stdout, ifname(h));
    std::printf("</interface>\n   <uint>%d</uint>\n   <dint>%d</dint>\n   <uwint>%d</uwint>\n"
                "   <dwint>%d</dwint>\n   <ucnt>%d</ucnt>\n   <dcnt>%d</dcnt>\n"
                "   <state>%s</state>\n   <nexttxtime>%d</nexttxtime>\n"
                "   <lastseqno>%d</lastseqno>\n",
                h.uint_, h.dint, h.uwint, h.dwint, h.ucnt, h.dcnt, host_state_name(h.state),
                h.nexttxtime, h.lastseqno);
    std::printf("   <upcount>%d</upcount>\n   <downcount>%d</downcount>\n"
                "   <upwaitcount>%d</upwaitcount>\n   <downwaitcount>%d</downwaitcount>\n"
                "   <sendcount>%d</sendcount>\n   <sendngcount>%d</sendngcount>\n"
                "   <recvcount>%d</recvcount>\n   <curokcount>%d</curokcount>\n"
                "   <curngcount>%d</curngcount>\n   <lastuptime>%d</lastuptime>\n"
                "   <lastdowntime>%d</lastdowntime>\n   <adminstate>%s</adminstate>\n"
                "  </icmpkeepalivehost>\n",
                static_cast<int>(h.upcount), static_cast<int>(h.downcount),
                static_cast<int>(h.upwaitcount), static_cast<int>(h.downwaitcount),
                static_cast<int>(h.sendcount), static_cast<int>(h.sendngcount),
                static_cast<int>(h.recvcount), static_cast<int>(h.curokcount),
                static_cast<int>(h.curngcount), static_cast<int>(h.lastuptime.sec),
                static_cast<int>(h.lastdowntime.sec), host_admin_name(h.adminstate));
}

void host_text(const echomon_host_t &h)
{
    std::string_view name = ifname(h);
    std::printf("--------------------\nhostnumber: %d\ngroupnumber: %d\n"
                "dstaddr: %s \nsrcaddr: %s \ngwaddr: %s \ninterface : %.*s \nifindex : %d \n",
                h.number, h.groupnumber, dotted(h.dstaddr).text, dotted(h.srcaddr).text,
                dotted(h.gwaddr).text, static_cast<int>(name.size()), name.data(),
                static_cast<int>(h.ifindex));
    std::printf("uint : %d \ndint : %d \nuwint : %d \ndwint : %d \nucnt : %d \ndcnt : %d \n"
                "state     : %s \nrecvflag  : %s \nnexttx    : %d \nlastseqno : %d \n",
                h.uint_, h.dint, h.uwint, h.dwint, h.ucnt, h.dcnt, host_state_name(h.state),
                h.recvflag == 1 ? "RECVOK" : "RECVNG", h.nexttxtime, h.lastseqno);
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
    Show(const Ctl &ctl, const char *mode, bool validall)
        : ctl_(ctl), skip_missing_(ctl.xml || validall)
    {
        if (ctl_.xml)
            std::printf("<response>\n <data>\n  <mode>%s</mode>\n", mode);
        else if (ctl_.text())
            std::printf("mode: %s\n", mode);
    }

    int finish()
    {
        if (ctl_.xml)
            std::fputs(" </data>\n <result>OK</result>\n</response>\n", stdout);
        return result_;
    }

    void group(int no)
    {
        echomon_group_t g;
        if (!read(echomonshm_cmd_group_read(no, &g)))
            return;
        if (skip_missing_ && !exists(g))
            return;
        if (ctl_.xml)
            group_xml(g, no);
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
            host_xml(h);
        else if (ctl_.text())
            host_text(h);
    }

    // The hosts listed by group `no`.
    void hosts_of(int no)
    {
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
        result_ = ctl_.inner(rc);
        if (ctl_.text())
            std::printf("readerr(%d)\n", rc);
        return false;
    }

    const Ctl &ctl_;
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
    if (std::strcmp(args[0], "all") == 0 || std::strcmp(args[0], "validall") == 0) {
        mode = args[0];
    } else {
        if (int r = read_record_number(ctl, args[0], first))
            return r;
        last = first;
        mode = args.size() > 1 && std::strcmp(args[1], "all") == 0 ? "family" : "single";
    }
    Store store;
    if (int rc = store.open(Store::Lock::read))
        return ctl.inner(rc);
    Show show(ctl, mode, std::strcmp(mode, "validall") == 0);
    for (int no = first; no <= last; ++no)
        show.group(no);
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
        if (!n || *n > ECHOMON_MAX_HOSTS)
            return ctl.fail(kWrong, args[0]);
        if (*n < 1)
            return ctl.fail(kOutOfRange, args[0]);
        first = last = *n;
        mode = "single";
    }
    Store store;
    if (int rc = store.open(Store::Lock::read))
        return ctl.inner(rc);
    Show show(ctl, mode, std::strcmp(mode, "validall") == 0);
    for (int no = first; no <= last; ++no)
        show.host(no);
    return show.finish();
}

}  // namespace tarn::keepalive
