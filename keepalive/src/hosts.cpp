// echomonctl: the host commands.
#include "ctl.h"

#include <algorithm>
#include <cstring>

namespace tarn::keepalive {

namespace {

// The interfaces a monitored host may be reached over.
bool keepalive_interface(const char *name)
{
    // This limit also bounds the copy into the host record, which uses the name's length without a
    // further check.
    if (std::strlen(name) >= ECHOMON_IFNAMSIZ)
        return false;
    // Only the start of the name is compared, so "vif0" and a bare "vif" both pass while "eth0"
    // does not.
    for (const char *prefix : {"vif", "ppp", "ipsec"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

}  // namespace

int cmd_create_host(const Ctl &ctl, Args args)
{
    // The shortest valid form has exactly five words: number, address, interface, "in" and the
    // group number.
    if (args.size() < 5)
        return ctl.fail(kFewArgs);
    int no;
    if (int r = read_record_number(ctl, args[0], no))
        return r;
    auto dst = read_address(args[1]);
    if (!dst)
        return ctl.fail(kInvalid, args[1]);
    const char *ifname = args[2];
    if (!keepalive_interface(ifname))
        return ctl.fail(kWrong, ifname);

    std::optional<uint32_t> gw, src;
    const char *group_word = nullptr;
    int group = 0;
    // The options are word and value pairs in any order, and a repeated word replaces the earlier
    // value. A lone last word is reported as too few arguments before it is looked at.
    for (size_t i = 3; i < args.size(); i += 2) {
        const char *word = args[i];
        if (i + 1 >= args.size())
            return ctl.fail(kFewArgs);
        const char *value = args[i + 1];
        if (std::strcmp(word, "gw") == 0 || std::strcmp(word, "sa") == 0) {
            auto a = read_address(value);
            if (!a)
                return ctl.fail(kInvalid, value);
            (word[0] == 'g' ? gw : src) = a;
        } else if (std::strcmp(word, "in") == 0) {
            if (int r = read_record_number(ctl, value, group))
                return r;
            group_word = value;
        } else {
            return ctl.fail(kInvalid, word);
        }
    }
    // Five words do not prove that a group was given, since the pair may have been "gw" or "sa".
    if (group_word == nullptr)
        return ctl.fail(kNeedSpec, "in");

    Store store;
    echomon_host_t h;
    if (int r = open_host(ctl, store, no, h))
        return r;
    // A host with a pending delete keeps its number occupied, as a group does in cmd_create_group.
    if (h.valid == 1 || (h.change & ECHOMON_DELETE) != 0)
        return ctl.fail(kExists, kHostWord, args[0]);
    echomon_group_t g;
    if (int r = read_group(ctl, group, g))
        return r;
    if (!exists(g))
        return ctl.fail(kNotExist, kGroupWord, group_word);
    if (g.hostcount >= ECHOMON_GROUP_HOSTS)
        return ctl.fail(kTooMany, "keepalive host", "keepalive icmp");

    // The count checked above is what promises an empty slot, so hostcount has to agree with the
    // list. Sorting then keeps the hosts in number order: adding 7 to 4 and 9 gives 4, 7, 9.
    auto slot = std::find(std::begin(g.hostlist), std::end(g.hostlist), ECHOMON_EMPTY);
    *slot = static_cast<uint8_t>(no);
    ++g.hostcount;
    std::sort(std::begin(g.hostlist), std::end(g.hostlist));

    h.number = static_cast<uint8_t>(no);
    h.groupnumber = static_cast<uint8_t>(group);
    h.dstaddr = *dst;
    // The whole field is cleared because the copy brings no terminator. Without this, "vif0"
    // written over "ipsec10" would read "vif0c10".
    std::memset(h.interface, 0, sizeof h.interface);
    std::memcpy(h.interface, ifname, std::strlen(ifname));
    h.ifindex = 0;
    if (gw)
        h.gwaddr = *gw;
    if (src)
        h.srcaddr = *src;
    h.valid = 1;
    h.change |= ECHOMON_CHANGED;
    // The host is written first, so when that fails the group's list in the store does not yet
    // name it.
    if (int r = write_host(ctl, no, h))
        return r;
    if (int r = write_group(ctl, group, g))
        return r;
    return ctl.done();
}

int cmd_delete_host(const Ctl &ctl, Args args)
{
    int no;
    if (int r = first_number(ctl, args, no))
        return r;
    Store store;
    echomon_host_t h;
    if (int r = open_host(ctl, store, no, h))
        return r;
    if (h.groupnumber == ECHOMON_EMPTY || !exists(h))
        return ctl.fail(kNotExist, kHostWord, args[0]);
    echomon_group_t g;
    if (int r = read_group(ctl, h.groupnumber, g))
        return r;
    // The list keeps its order: the slot is only emptied.
    auto slot = std::find(std::begin(g.hostlist), std::end(g.hostlist), no);
    // The count goes down only when the host was really in the list, which keeps the two in step.
    if (slot != std::end(g.hostlist)) {
        *slot = ECHOMON_EMPTY;
        if (g.hostcount > 0)
            --g.hostcount;
    }
    if (int r = write_group(ctl, h.groupnumber, g))
        return r;
    h.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
    if (int r = write_host(ctl, no, h))
        return r;
    return ctl.done();
}

int cmd_set_host_opts(const Ctl &ctl, Args args)
{
    int no;
    if (int r = first_number(ctl, args, no))
        return r;
    // Options not named on the command line go back to their defaults instead of keeping the
    // stored values. A call with only the host number therefore resets all six.
    OptionValues value;
    for (size_t k = 0; k < kOptionCount; ++k)
        value[k] = kHostOptions[k].def;
    for (size_t i = 1; i < args.size(); i += 2) {
        const HostOption *opt = std::find_if(std::begin(kHostOptions), std::end(kHostOptions),
            [&](const HostOption &o) { return std::strcmp(o.word, args[i]) == 0; });
        if (opt == std::end(kHostOptions))
            return ctl.fail(kInvalid, args[i]);
        if (i + 1 >= args.size())
            return ctl.fail(kFewArgs);
        auto v = read_number(args[i + 1]);
        if (!v)
            return ctl.fail(kWrong, args[i + 1]);
        // This check makes the narrowing in set_options lossless: "uc 300" stops here with result
        // 18, because uc must fit in a byte.
        if (*v < opt->lo || *v > opt->hi)
            return ctl.fail(kOutOfRange, args[i + 1]);
        // The position in kHostOptions is also the position in the value array: "ui" is entry 2,
        // so its value goes to value[2] and from there to h.uint_.
        value[static_cast<size_t>(opt - kHostOptions)] = *v;
    }

    Store store;
    echomon_host_t h;
    if (int r = open_host(ctl, store, no, h))
        return r;
    if (!exists(h))
        return ctl.fail(kNotExist, kHostWord, args[0]);
    set_options(h, value);
    h.change |= ECHOMON_CHANGED;
    if (int r = write_host(ctl, no, h))
        return r;
    return ctl.done();
}

}  // namespace tarn::keepalive
