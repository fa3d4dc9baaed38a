// EV_handler_SyslogLogger: logger events run the front end's card-slot
// program with the event's kind and value.

#include "internal.h"
#include "tarn/export.h"

#include <cstdio>

TARN_EXPORT int EV_handler_SyslogLogger_init(const HandlerContext *, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_SYSLOGLOGGER);
    evh::register_events(registration, {0x0301, 0x0302});
    return 0;
}

TARN_EXPORT int EV_handler_SyslogLogger_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    if (rec.evID != LIBEV_EVENT(LIBEV_CAT_LOGGER, 1) && rec.evID != LIBEV_EVENT(LIBEV_CAT_LOGGER, 2))
        return -1;
    if (rec.dataID != LIBEV_DATA_VALUES) {
        EVH_TRACE(context, "[EVHANDLER]:DataID is not supported.(%x)\n", rec.dataID);
        return -1;
    }
    const uint32_t value = evh::value_at(rec, 0), kind = evh::value_at(rec, 2);
    EVH_TRACE(context, "[EV_handler_SyslogLogger_main(seq=%d)]\n", static_cast<int32_t>(value));
    Tcl_Interp *interp = evh::interp_of(context);
    if (interp == nullptr) {
        EVH_TRACE(context, "Tcl interp is NULL\n");
        return -1;
    }
    evh::Buffer cmd(128);
    if (!cmd)
        return -1;
    // The program by its full path, where the daemons' front-end scripts
    // live, with the two numbers as words of their own.
    std::snprintf(cmd.get(), cmd.size(), "exec %s %lu %u", EVH_CARDSLOT_PROGRAM, static_cast<unsigned long>(kind),
                  value);
    evh::ResultReset reset(context);
    const char *result = "";
    if (libevhdr_TCL_cmd(context, cmd.get(), &result) != 0) {
        EVH_TRACE(context, "EV_handler_SyslogLogger_main:Tcl_cmd error[%s]\n", cmd.get());
        return -1;
    }
    EVH_TRACE(context, "[OutData]%s\n", result);
    return 0;
}

TARN_EXPORT int EV_handler_SyslogLogger_quit(void)
{
    return 0;
}
