// EV_handler_Perfmon: configuration events set up and tear down the
// statistics counters of the objects they name, through the front end's Tcl
// procedure Tcl_Perfmonctl.

#include "internal.h"
#include "tarn/export.h"

#include <cstdio>

namespace {

constexpr std::size_t kCommandSize = 256;
constexpr std::size_t kIndexSize = 128;

// What one category's events do: the events that set and clear, the
// counter kind and group, and the data layout they must carry.
struct Operation {
    unsigned setEvent, clearEvent;
    const char *kind;   // the counter kind after "set" or "clear"
    const char *group;
    uint16_t dataID;    // the data layout the category's events carry
};

constexpr Operation kBridgePort{1, 2, "-OV2CLASSIFY", "port", LIBEV_DATA_VALUES};
constexpr Operation kStream{1, 2, "-OV2CLASS", "stream", LIBEV_DATA_STREAM};
constexpr Operation kPortVlan{1, 2, "-OV2PVLAN", "portvlan", LIBEV_DATA_VLAN};
constexpr Operation kEthernet{3, 4, "-OV1", "ether", LIBEV_DATA_VALUES};
constexpr Operation kQueue{1, 2, "-OV2CLASS", "class", LIBEV_DATA_QUEUE};

} // namespace

TARN_EXPORT int EV_handler_Perfmon_init(const HandlerContext *context, HandlerRegistration *registration)
{
    evh::registered_as(registration, EVH_NUMBER_PERFMON);
    evh::register_events(registration, {0x0101, 0x0102, 0x0201, 0x0202, 0x0401, 0x0402, 0x0503, 0x0504, 0x0701,
                                        0x0702});
    if (evh::interp_of(context) == nullptr)
        return -1;
    return evh::source_script(context, EVH_PERFMON_SCRIPT, "[EVH_Perfmon_Init]:tcl source command error.(%s)\n")
               ? 0
               : -1;
}

TARN_EXPORT int EV_handler_Perfmon_main(const HandlerContext *context, const EventRecord *record)
{
    const EventRecord &rec = *record;
    EVH_TRACE(context, "[EVHANDLER]:EV_handler_Perfmon_main.(%x)\n", rec.evID);
    evh::Buffer cmd(kCommandSize), index(kIndexSize);
    if (!cmd || !index) {
        EVH_TRACE(context, "malloc error.\n");
        return -1;
    }

    const unsigned category = rec.evID >> 8, number = rec.evID & 0xffu;
    const Operation *op = nullptr;
    switch (category) {
    case LIBEV_CAT_BRIDGE_PORT: op = &kBridgePort; break;
    case LIBEV_CAT_STREAM: op = &kStream; break;
    case LIBEV_CAT_PORT_VLAN: op = &kPortVlan; break;
    case LIBEV_CAT_ETHERNET: op = &kEthernet; break;
    case LIBEV_CAT_QUEUE: op = &kQueue; break;
    default: return 0;
    }
    if (rec.dataID != op->dataID) {
        EVH_TRACE(context, "[EVHANDLER]:DataID is not supported.(%x)\n", rec.dataID);
        return -1;
    }

    // The index of the counter: one word, or for a port-VLAN membership the
    // port and then the VLAN name as a word of its own.
    const char *vlan = nullptr;
    char *idx = index.get();
    switch (category) {
    case LIBEV_CAT_BRIDGE_PORT: {
        const int32_t port = static_cast<int32_t>(evh::value_at(rec, 0));
        const uint32_t type = evh::value_at(rec, 1);
        // A creation sets up the counter of an Ethernet port only; a deletion
        // clears the port's counter whatever type it carries (the
        // configuration command posts deletions with type -1).
        if (number != op->clearEvent && type != 1) {
            EVH_TRACE(context, "[EVHANDLER]:idNo is not supported.(%d:%lu)\n", port, static_cast<unsigned long>(type));
            return -1;
        }
        std::snprintf(idx, index.size(), "%d", port);
        break;
    }
    case LIBEV_CAT_STREAM: {
        const auto d = evh::data_as<EventDataStream>(rec);
        std::snprintf(idx, index.size(), "%d/%d", d.port, d.stream);
        break;
    }
    case LIBEV_CAT_PORT_VLAN: {
        const auto d = evh::data_as<EventDataVlan>(rec);
        const int32_t port = static_cast<int32_t>(d.port);
        if (port < 1 || port > 4) {
            EVH_TRACE(context, "[EVHANDLER]:idNo is not supported.(%d:%lu)\n", port,
                      static_cast<unsigned long>(d.reserved));
            return -1;
        }
        std::snprintf(idx, index.size(), "%d", port);
        break;
    }
    case LIBEV_CAT_ETHERNET:
        std::snprintf(idx, index.size(), "%d", static_cast<int32_t>(evh::value_at(rec, 0)));
        break;
    case LIBEV_CAT_QUEUE: {
        const auto d = evh::data_as<EventDataQueue>(rec);
        std::snprintf(idx, index.size(), "%d/%d/%d", d.port, d.stream, d.queue);
        break;
    }
    }

    const char *action = number == op->setEvent ? "set" : number == op->clearEvent ? "clear" : nullptr;
    if (action == nullptr)
        return 0;

    const evh::FieldName<LIBEV_VLAN_NAME_MAX + 1> vlanName(evh::data_as<EventDataVlan>(rec).name);
    if (category == LIBEV_CAT_PORT_VLAN)
        vlan = vlanName.text;
    const char *const words[] = {"Tcl_Perfmonctl", action, op->kind, "counter", "0", "grp", op->group,
                                 "stat", "ALL", "index", idx, vlan};
    const int count = vlan ? 12 : 11;

    evh::ResultReset reset(context);
    if (!evh::command_of_words(context, cmd, count, words) || libevhdr_TCL_cmd(context, cmd.get(), nullptr) != 0)
        EVH_TRACE(context, "EV_handler_Perfmon_main:Tcl_cmd error[%s]\n", cmd.get());
    return 0;
}

TARN_EXPORT int EV_handler_Perfmon_quit(void)
{
    return 0;
}
