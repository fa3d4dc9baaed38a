// The XML answer of vrrpview. Every field is one line, tab-indented, inside
// the entry block; text that comes from outside (the interface name) is
// escaped, and the authentication password is never shown.
#include "entryview.hpp"

#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>

namespace vrrpview {

namespace {

// Writes table entries as XML straight to a stream, one element at a time. The view picks both the
// element names, held here, and the groups of lines that print_entry puts together from the
// helpers; the all view joins the state, configuration and counter groups and adds the daemon's
// own fields. print wraps the entries in the full answer, while print_entry can also write a
// single block. Nothing is buffered or checked for write errors here, so the order of the calls is
// the order of the output.
struct Names {
    const char *section;
    const char *block;
};

// The state names stand after the switch, so they also serve a value outside the enumeration. The
// switch has no default, which lets a compiler warn about a view added later.
Names names(View v)
{
    switch (v) {
    case View::conf: return {"vrrp_conf_infos", "vrrp_conf_info"};
    case View::stat: return {"vrrp_statistics_infos", "vrrp_statistics_info"};
    case View::all: return {"vrrp_all_infos", "vrrp_all_info"};
    case View::state: break;
    }
    return {"vrrp_state_infos", "vrrp_state_info"};
}

// An IPv4 address held in network order, dotted.
void put_addr(std::FILE *out, const char *tag, uint32_t addr)
{
    char text[INET_ADDRSTRLEN];
    struct in_addr a;
    a.s_addr = addr;
    inet_ntop(AF_INET, &a, text, sizeof text);
    std::fprintf(out, "\t<%s type=\"ipaddr\">%s</%s>\n", tag, text, tag);
}

void put_int(std::FILE *out, const char *tag, int32_t v)
{
    std::fprintf(out, "\t<%s type=\"int\">%d</%s>\n", tag, v, tag);
}

// The count is printed as a signed number: 4294967295 appears as -1.
void put_counter(std::FILE *out, const char *tag, uint32_t v)
{
    std::fprintf(out, "\t<%s type=\"counter\">%d</%s>\n", tag, static_cast<int32_t>(v), tag);
}

// Only the value is escaped; tags are written as they are and must be plain names. The view
// carries its length, so the text needs no terminator.
void put_string(std::FILE *out, const char *tag, std::string_view v)
{
    std::fprintf(out, "\t<%s type=\"string\">", tag);
    tarn::xml::put_escaped(out, v);
    std::fprintf(out, "</%s>\n", tag);
}

// A state outside the three known ones shows as none rather than failing.
const char *status_name(int32_t s)
{
    switch (s) {
    case VRRP_STATE_INIT: return "init";
    case VRRP_STATE_BACKUP: return "backup";
    case VRRP_STATE_MASTER: return "master";
    default: return "none";
    }
}

// Separate from the state lines because the stat view shows the status without the rest of them.
void put_status(std::FILE *out, const vrrp_state_t &s)
{
    put_string(out, "status", status_name(s.status));
}

void put_time(std::FILE *out, int32_t when)
{
    // The dash stays when the time cannot be converted.
    char text[64] = "-";
    time_t t = when;
    struct tm tm;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01. The time is
    // local, not UTC.
    if (localtime_r(&t, &tm) != nullptr)
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::fprintf(out, "\t<state_chg_time type=\"time\">%s</state_chg_time>\n", text);
}

// Six pairs of digits, five dashes and the terminator make 18 bytes, and the array reference makes
// the compiler hold callers to that size. hw must point to at least six bytes.
void hw_text(char (&text)[18], const uint8_t *hw)
{
    std::snprintf(text, sizeof text, "%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX", hw[0], hw[1],
                  hw[2], hw[3], hw[4], hw[5]);
}

void put_state_lines(std::FILE *out, const vrrp_state_t &s)
{
    put_status(out, s);
    put_time(out, s.state_chg_time);
    put_addr(out, "ipaddr", s.ipaddr);
    put_int(out, "priority", s.priority);
    // In backup the master is another router; otherwise it is this one.
    const bool backup = s.status == VRRP_STATE_BACKUP;
    // With its own priority at 100 and a master at 120, a backup prints 100 above and 120 below. A
    // router still in init names itself as master.
    put_addr(out, "mast_ipaddr", backup ? s.mast_ipaddr : s.ipaddr);
    put_int(out, "mast_priority", backup ? s.mast_priority : s.priority);
}

// The router id is passed in because it belongs to the entry, not to its state.
void put_conf_lines(std::FILE *out, const vrrp_state_t &s, int32_t vrid)
{
    // Any type other than these two is shown as auth_none.
    const char *type = s.auth_type == VRRP_AUTH_PASS ? "auth_pass"
                       : s.auth_type == VRRP_AUTH_AH ? "auth_ah"
                                                     : "auth_none";
    put_string(out, "auth_type", type);
    // The password is a secret: a set one shows as a mask of fixed length.
    const bool has_password = strnlen(s.auth_data, sizeof s.auth_data) > 0;
    // The length test above stops at the end of the field, so a password that fills it without a
    // terminator is still handled.
    put_string(out, "auth_data", has_password ? "********" : "");
    // The interval is stored in millionths of the unit shown, and the division drops the rest:
    // 1500000 prints 1.
    put_int(out, "adver_int", s.adver_int / 1000000);
    put_string(out, "preempt", s.preempt != 0 ? "enable" : "disable");
    char mac[18];
    // At zero the address shown is the standard VRRP virtual one, whose last byte is the router
    // id: 10 gives 00-00-5E-00-01-0A. Otherwise it is the hardware address held in the state.
    if (s.no_vmac == 0) {
        put_string(out, "no_vmac", "enable");
        std::snprintf(mac, sizeof mac, "00-00-5E-00-01-%02hhX", static_cast<unsigned char>(vrid));
    } else {
        put_string(out, "no_vmac", "disable");
        hw_text(mac, s.hwaddr);
    }
    put_string(out, "vmac_addr", mac);
}

void put_counter_lines(std::FILE *out, const vrrp_state_t &s)
{
    put_counter(out, "mas_to_bck_cnt", s.mas_to_bck_cnt);
    put_counter(out, "bck_to_mas_cnt", s.bck_to_mas_cnt);
    put_counter(out, "adver_pckt_sndcnt", s.adver_pckt_sndcnt);
    put_counter(out, "adver_pckt_rcvcnt", s.adver_pckt_rcvcnt);
    // This array and tags are matched by position and must keep the same order and length; the
    // loop takes its bound from this one.
    const uint32_t errors[] = {s.err_ttl_cnt,      s.err_ver_cnt,    s.err_plen_cnt,
                               s.err_autyp_cnt,    s.err_autpas_cnt, s.err_interval_cnt,
                               s.err_sumchk_cnt,   s.err_addrlist_cnt};
    const char *tags[] = {"err_ttl_cnt",      "err_ver_cnt",    "err_plen_cnt",
                          "err_autyp_cnt",    "err_autpas_cnt", "err_interval_cnt",
                          "err_sumchk_cnt",   "err_addrlist_cnt"};
    // The total is summed here from the eight error counters, so 2 and 3 with the rest at zero
    // give 5. It is unsigned and wraps at 32 bits.
    uint32_t total = 0;
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
        put_counter(out, tags[i], errors[i]);
        total += errors[i];
    }
    put_counter(out, "err_all_cnt", total);
}

// The two timers are unsigned and printed with %u, so they do not go through put_int.
void put_daemon_lines(std::FILE *out, const vrrp_shm_entry_t &e)
{
    const vrrp_state_t &s = e.state;
    std::fprintf(out, "\t<ms_down_timer type=\"int\">%u</ms_down_timer>\n", s.ms_down_timer);
    std::fprintf(out, "\t<adver_timer type=\"int\">%u</adver_timer>\n", s.adver_timer);
    char hw[18];
    hw_text(hw, s.hwaddr);
    put_string(out, "hwaddr", hw);
    put_int(out, "vrrpd_pid", e.vrrpd_pid);
    put_int(out, "naddr", s.naddr);
    put_int(out, "wantstate", s.wantstate);
    put_int(out, "sockfd", s.sockfd);
    put_int(out, "initf", s.initf);
}

}  // namespace

void print_plain(std::FILE *out)
{
    tarn::xml::Writer w(out, {1, 0});
    tarn::xml::answer_ok(w);
}

// The groups follow a fixed order in every view. The conf view prints the priority and the stat
// view the status by themselves, because the all view already gets both from the state lines and
// would otherwise show them twice.
void print_entry(std::FILE *out, View view, const vrrp_shm_entry_t &e)
{
    const Names n = names(view);
    const vrrp_state_t &s = e.state;
    std::fprintf(out, "     <%s>\n", n.block);
    put_int(out, "config_no", e.config_no);
    // The name is measured within its array, so it need not end in a zero byte.
    put_string(out, "ifname", std::string_view(e.ifname, strnlen(e.ifname, sizeof e.ifname)));
    put_int(out, "vrid", e.vrid);
    // The stored count is held between 0 and VRRP_ADDR_MAX before it is used as a loop bound: -1
    // prints no address. The naddr line of the all view still shows the stored number.
    const int naddr = s.naddr < 0 ? 0 : s.naddr > VRRP_ADDR_MAX ? VRRP_ADDR_MAX : s.naddr;
    for (int i = 0; i < naddr; ++i)
        put_addr(out, "v_ipaddr", e.vaddr[i].addr);
    if (view == View::state || view == View::all)
        put_state_lines(out, s);
    if (view == View::conf)
        put_int(out, "priority", s.priority);
    if (view == View::conf || view == View::all)
        put_conf_lines(out, s, e.vrid);
    if (view == View::stat)
        put_status(out, s);
    if (view == View::stat || view == View::all)
        put_counter_lines(out, s);
    if (view == View::all)
        put_daemon_lines(out, e);
    std::fprintf(out, "     </%s>\n", n.block);
}

// The mode is written without escaping, so it must be plain text. With a count of 0 the entries
// are not touched, and the answer is still OK with an empty section.
void print(std::FILE *out, const char *mode, View view, const vrrp_shm_head_t *head,
           const vrrp_shm_entry_t *entries, int count)
{
    const Names n = names(view);
    std::fprintf(out, "<response>\n <data>\n <showmode>%s</showmode>\n", mode);
    if (head != nullptr) {
        std::fputs("   <vrrp_com_info>\n", out);
        // The keys and the offset are in hexadecimal although their type says int; the size and
        // the counts are decimal.
        std::fprintf(out, "\t<shmem_key type=\"int\">0x%x</shmem_key>\n", head->shmem_key);
        std::fprintf(out, "\t<sem_key type=\"int\">0x%x</sem_key>\n", head->sem_key);
        std::fprintf(out, "\t<shmem_size type=\"int\">%d</shmem_size>\n", head->shmem_size);
        std::fprintf(out, "\t<top_addr_offset type=\"int\">0x%x</top_addr_offset>\n",
                     head->top_addr_offset);
        std::fprintf(out, "\t<max_cnt type=\"int\">%d</max_cnt>\n", head->max_cnt);
        std::fprintf(out, "\t<used_cnt type=\"int\">%d</used_cnt>\n", head->used_cnt);
        std::fputs("   </vrrp_com_info>\n", out);
    }
    std::fprintf(out, "   <%s>\n", n.section);
    for (int i = 0; i < count; ++i)
        print_entry(out, view, entries[i]);
    std::fprintf(out, "   </%s>\n </data>\n <result>OK</result>\n</response>\n", n.section);
}

}  // namespace vrrpview
