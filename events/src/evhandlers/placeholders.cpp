// The handlers that no daemon list names: the bridge-port placeholder and
// the stream and test handlers that developers load by hand.

#include "internal.h"
#include "tarn/export.h"

#include <cstdio>

namespace {

// Looks at the low byte alone, so the category does not matter: 0x0106 passes, while 0x0100 and
// 0x0107 do not.
bool numbered_1_to_6(const EventRecord &rec)
{
    const unsigned number = rec.evID & 0xffu;
    return number >= 1 && number <= 6;
}

} // namespace

TARN_EXPORT int EV_handler_Bp_init(const HandlerContext *, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_BP);
    setAllEvent_inCategory(registration, LIBEV_CAT_BRIDGE_PORT);
    return 0;
}

// Answers -1 on every path, also after printing the line for a record it accepts.
TARN_EXPORT int EV_handler_Bp_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    EVH_TRACE(context, "[EVHANDLER]:EV_handler_Bp_main.(%x)\n", rec.evID);
    if (numbered_1_to_6(rec) && rec.dataID == LIBEV_DATA_VALUES) {
        std::printf("[EV_handler_bp_main(seq=%d)]\n", static_cast<int32_t>(evh::value_at(rec, 0)));
        // stdout is usually block-buffered when it is not a terminal, so without the flush the
        // line could stay unseen for as long as the process runs.
        std::fflush(stdout);
    } else {
        EVH_TRACE(context, "[EVHANDLER]:DataID is not supported.(%x)\n", rec.dataID);
    }
    return -1;
}

TARN_EXPORT int EV_handler_Bp_quit(void)
{
    return 0;
}

TARN_EXPORT int EV_handler_Stream_init(const HandlerContext *, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_STREAM);
    evh::register_events(registration, {0x0201, 0x0202});
    return 0;
}

// Stream events carry dataID 0x0201, which this handler does not take: it
// answers -1 to every one of them.
TARN_EXPORT int EV_handler_Stream_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    // This test comes before the layout test, so a number outside 1 to 6 gives 0 without a trace,
    // whatever data the record carries.
    if (!numbered_1_to_6(rec))
        return 0;
    if (rec.dataID != LIBEV_DATA_VALUES) {
        EVH_TRACE(context, "EV_handler_Stream_main:dataID error[%x]\n", rec.dataID);
        return -1;
    }
    // Printed before the interpreter is looked up, so the line appears even when the handler then
    // answers -1 for want of one.
    std::printf("[EV_handler_stream_main(seq=%d)]\n", static_cast<int32_t>(evh::value_at(rec, 0)));
    std::fflush(stdout);
    Tcl_Interp *interp = evh::interp_of(context);
    if (interp == nullptr) {
        EVH_TRACE(context, "Tcl interp is NULL\n");
        return -1;
    }
    evh::Buffer cmd(128);
    if (!cmd)
        return -1;
    std::snprintf(cmd.get(), cmd.size(), "source %s", EVH_STREAM_SCRIPT);
    evh::ResultReset reset(context);
    // On success this points at the interpreter's own result string, which the next evaluation may
    // replace, so it must be used before another command runs.
    const char *result = "";
    if (libevhdr_TCL_cmd(context, cmd.get(), &result) != 0) {
        EVH_TRACE(context, "EV_handler_stream:Tcl_cmd error[%s]\n", cmd.get());
        return -1;
    }
    EVH_TRACE(context, "[OutData]%s\n", result);
    return 0;
}

TARN_EXPORT int EV_handler_Stream_quit(void)
{
    return 0;
}

TARN_EXPORT int EV_handler_Test_init(const HandlerContext *, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_TEST);
    setAllEvent_inCategory(registration, LIBEV_CAT_TEST);
    return 0;
}

// The value at index 2 chooses where the line goes: 0 appends it to the test log, anything else
// prints it on stdout. The data layout is traced but not checked, and the answer is 0 even if the
// append fails.
TARN_EXPORT int EV_handler_Test_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    EVH_TRACE(context, "EV_handler_Test_main:dataID[%x]\n", rec.dataID);
    const uint32_t a = evh::value_at(rec, 0), b = evh::value_at(rec, 2);
    // The longest line is 28 characters of text, two numbers of up to 10 digits, a space and a
    // newline, 50 in all. It therefore fits, and n is the exact length that append_line needs; a
    // longer format must keep n below the array size.
    char line[96];
    const int n = std::snprintf(line, sizeof line, "EV_handler_Test_main Called %u %lu\n", a,
                                static_cast<unsigned long>(b));
    if (b == 0) {
        // A world-writable folder: the file is never reached through a link.
        evh::append_line(context, EVH_TEST_LOG, line, static_cast<std::size_t>(n));
    } else {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    return 0;
}

TARN_EXPORT int EV_handler_Test_quit(void)
{
    return 0;
}
