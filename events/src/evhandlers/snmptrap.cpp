// EV_handler_Snmptrap: link up and down of Ethernet ports and IP interfaces
// become SNMP traps, sent by the front end's Tcl procedure Send_snmptrap.

#include "internal.h"
#include "tarn/export.h"
#include "tarn/numread.h"

#include <cstdio>

namespace {

constexpr std::size_t kCommandSize = 256;

// Null means that the event number has no trap. EV_handler_Snmptrap_main relies on this to turn
// away the other numbers, although init registers the whole of both categories.
const char *trap_of(unsigned number)
{
    switch (number) {
    case 5: return "linkupTrap";
    case 6: return "linkdownTrap";
    default: return nullptr;
    }
}

// Sends the trap for the interface and answers the handler's result.
int send_trap(const HandlerContext *ctx, const evh::Buffer &cmd, const char *trap, const char *ifname)
{
    // The interface name is one literal word whatever it holds.
    const char *const words[] = {"Send_snmptrap", trap, ifname};
    const char *result = "";
    // Building the command and running it share the result -7. The build fails when there is no
    // interpreter or the merged words do not fit the buffer.
    if (!evh::command_of_words(ctx, cmd, 3, words) || libevhdr_TCL_cmd(ctx, cmd.get(), &result) != 0) {
        // The interpreter can be the very thing that is missing here, so it is looked up again and
        // an empty text stands in for its result.
        Tcl_Interp *interp = evh::interp_of(ctx);
        EVH_TRACE(ctx, "[EVH_Trap]:eval Send_snmptrap error.(%s/%s)[%s]\n", trap, ifname,
                  interp ? Tcl_GetStringResult(interp) : "");
        return -7;
    }
    // The procedure must answer with a decimal number: text that cannot be read as one gives -8,
    // and zero or more counts as success.
    const auto n = tarn::read_dec(result);
    if (!n) {
        EVH_TRACE(ctx, "[EVH_Trap]:command(Send_snmptrap) output format error.(%s/%s)[%s]\n", trap, ifname, result);
        return -8;
    }
    if (*n < 0) {
        EVH_TRACE(ctx, "[EVH_Trap]:command(Send_snmptrap) error.(%s/%s)[%s]\n", trap, ifname, result);
        // The shift by 10 keeps the procedure's own errors apart from this handler's codes -1 to
        // -8: an answer of -1 becomes -11.
        return *n - 10;
    }
    EVH_TRACE(ctx, "[EVH_Trap]:Event Fin.(%s/%s)[%s]\n", trap, ifname, result);
    return 0;
}

} // namespace

// The registration is filled in before the interpreter is checked, so it is complete even when
// init answers -1. The script is sourced here because EV_handler_Snmptrap_main calls the
// Send_snmptrap procedure without loading anything itself.
TARN_EXPORT int EV_handler_Snmptrap_init(const HandlerContext *context, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_SNMPTRAP);
    setAllEvent_inCategory(registration, LIBEV_CAT_ETHERNET);
    setAllEvent_inCategory(registration, LIBEV_CAT_IP_IF);
    if (evh::interp_of(context) == nullptr)
        return -1;
    return evh::source_script(context, EVH_SNMPTRAP_SCRIPT, "[EVH_Trap_Init]:tcl source command error.(%s)\n") ? 0
                                                                                                               : -1;
}

TARN_EXPORT int EV_handler_Snmptrap_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    EVH_TRACE(context, "[EVH_Trap]:EV_handler_SnmpTrap_main.(%x)\n", rec.evID);
    evh::Buffer cmd(kCommandSize);
    if (!cmd) {
        EVH_TRACE(context, "[EVH_Trap]:malloc error.\n");
        return -1;
    }
    evh::ResultReset reset(context);

    const unsigned number = rec.evID & 0xffu;
    char ifname[LIBEV_IFNAME_FIELD + 16];
    switch (rec.evID >> 8) {
    case LIBEV_CAT_ETHERNET:
        if (rec.dataID != LIBEV_DATA_VALUES) {
            EVH_TRACE(context, "[EVH_Trap]:DataID is not supported.(%x)\n", rec.dataID);
            return -2;
        }
        std::snprintf(ifname, sizeof ifname, "Ethernet-P%d", static_cast<int32_t>(evh::value_at(rec, 0)));
        // Each category tests the number itself so that it can answer with its own code, -3 here
        // and -5 for IP interfaces. After the switch trap_of cannot return null.
        if (!trap_of(number))
            return -3;
        break;
    case LIBEV_CAT_IP_IF: {
        if (rec.dataID != LIBEV_DATA_IFNAME) {
            EVH_TRACE(context, "[EVH_Trap]:DataID is not supported.(%x)\n", rec.dataID);
            return -4;
        }
        const evh::FieldName<LIBEV_IFNAME_FIELD> name(evh::data_as<EventDataIfName>(rec).name);
        // The name object ends with this case block, while send_trap reads ifname after the
        // switch, so the text has to be copied out.
        std::memcpy(ifname, name.text, sizeof name.text);
        if (!trap_of(number))
            return -5;
        break;
    }
    default:
        return -6;
    }
    return send_trap(context, cmd, trap_of(number), ifname);
}

TARN_EXPORT int EV_handler_Snmptrap_quit(void)
{
    return 0;
}
