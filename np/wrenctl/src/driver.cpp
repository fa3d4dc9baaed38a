// wrenctl: the driver's own counters, parameters, character devices and
// dumps.
#include "ctl.h"

#include <cstring>

namespace wrenctl {

namespace {

// The parameter block's fields in block order.
constexpr const char *kParamNames[WREN_PARAM_WORDS] = {
    "wren_f", "check_phy_stamp", "timer_cnt", "rx_align", "rx_offset", "up_chardev", "eth",
    "timeout", "trans", "debug", "frmhdrtrans", "tx_headroom", "io_common", "io_boot",
    "io_mosscommon", "io_wrenpram", "io_phy", "io_console", "io_bdbuff", "ibtlen", "oobtlen",
    "ibrlen", "oob0rlen", "oob1rlen", "oob2rlen", "freebuflen", "rxcntmax", "txqlen", "devcnt",
    "major", "devfs", "wren_eth", "tfbqbase", "tfbqcurrent", "ibrbdbase", "ibrbdcurrent",
    "ibtbdbase", "ibtbdcurrent", "ibtbdfollow", "oob0rbdbase", "oob0rbdcurrent", "oob1rbdbase",
    "oob1rbdcurrent", "oob2rbdbase", "oob2rbdcurrent", "oobtbdbase", "oobtbdcurrent",
    "oobtbdfollow", "wrencr", "wrener", "wrenmr", "wrenecr", "ibtbdcnt", "ibrbdcnt", "oobtbdcnt",
    "oob0rbdcnt", "oob1rbdcnt", "oob2rbdcnt", "tfbqcnt", "rxcntave", "kainterval", "up_wait",
    "down_val", "up val", "rxcnt_delta", "kastamp", "rxcnt_next"};

// Fields printed in decimal.
constexpr const char *kDecimal[] = {"kainterval", "up_wait", "down_val", "up val",
                                    "rxcntmax", "rxcntave", "rxcnt_delta", "rxcnt_next"};

// The print order: groups of field names, each group one line.
constexpr const char *kParamGroups[] = {
    "wren_f", "check_phy_stamp", "timer_cnt", "rx_align", "rx_offset", nullptr,
    "up_chardev", "eth", "timeout", "trans", "debug", "frmhdrtrans", nullptr,
    "tx_headroom", "io_common", "io_boot", nullptr,
    "io_mosscommon", "io_wrenpram", "io_phy", nullptr,
    "io_console", "io_bdbuff", nullptr,
    "ibtlen", "oobtlen", "ibrlen", nullptr,
    "oob0rlen", "oob1rlen", "oob2rlen", "freebuflen", nullptr,
    "kainterval", "up_wait", "down_val", "up val", "kastamp", nullptr,
    "rxcntmax", "rxcntave", "rxcnt_delta", "rxcnt_next", nullptr,
    "txqlen", "devcnt", "major", "devfs", "wren_eth", nullptr,
    "tfbqcnt", "tfbqbase", "tfbqcurrent", nullptr,
    "ibrbdcnt", "ibrbdbase", "ibrbdcurrent", nullptr,
    "ibtbdcnt", "ibtbdbase", "ibtbdcurrent", "ibtbdfollow", nullptr,
    "oob0rbdcnt", "oob0rbdbase", "oob0rbdcurrent", nullptr,
    "oob1rbdcnt", "oob1rbdbase", "oob1rbdcurrent", nullptr,
    "oob2rbdcnt", "oob2rbdbase", "oob2rbdcurrent", nullptr,
    "oobtbdcnt", "oobtbdbase", "oobtbdcurrent", "oobtbdfollow", nullptr,
    "wrencr", "wrener", "wrenmr", "wrenecr", nullptr};

// A name's position in kParamNames is also its word index in the parameter block, so "timer_cnt"
// gives 2. The order of that table must therefore follow the block, and each slot needs a name
// because strcmp cannot take null.
int param_index(const char *name)
{
    for (int i = 0; i < WREN_PARAM_WORDS; ++i)
        if (std::strcmp(kParamNames[i], name) == 0)
            return i;
    return -1;
}

// Compares whole names, so an entry must be spelled exactly as in kParamGroups, including the
// space in "up val". A name that is not listed is printed in hexadecimal.
bool decimal(const char *name)
{
    for (const char *d : kDecimal)
        if (std::strcmp(d, name) == 0)
            return true;
    return false;
}

// One line of the statistics block: its text and the word's byte offset.
struct StatLine {
    const char *heading; // printed before the line when not null
    // Used directly as the printf format with one 32-bit word as its argument, so it must hold
    // exactly one matching conversion.
    const char *format;
    // Divided by 4 to index the block, so it must be a multiple of 4 and at most 92, the last of
    // the 24 words cmd_stat reads.
    int offset;
};
// Lines are printed in table order, which is not block order: offset 36 comes before 32. Offsets
// 20 to 28 and 40 to 52 have no line.
constexpr StatLine kStatLines[] = {
    {" -----------wren_devices_busy stats------------ \n", " fbq_over_busy       :0x%8x \n", 0},
    {nullptr, " ib_tx_over_busy     :0x%8x \n", 4},
    {nullptr, " ib_rx_over_busy     :0x%8x \n", 8},
    {nullptr, " oob_tx_over_busy    :0x%8x \n", 12},
    {nullptr, " oob0-2_rx_over_busy :0x%8x \n", 16},
    {" -----------wren_devices_disc stats------------ \n", " ib rx dicards       :0x%8x \n", 36},
    {nullptr, " ib tx dicards       :0x%8x \n", 32},
    {" -----------wren_devices_ok stats------------ \n", " fbq_count           :0x%8x \n", 56},
    {nullptr, " ib tx count         :0x%8x \n", 60},
    {nullptr, " ib rx count         :0x%8x \n", 64},
    {nullptr, " oob tx count        :0x%8x \n", 68},
    {nullptr, " oob0 rx count       :0x%8x \n", 72},
    {nullptr, " oob1 rx count       :0x%8x \n", 76},
    {nullptr, " oob2 rx count       :0x%8x \n", 80},
    {" -----------rx control stats------------ \n", " lastdown jiffies    :0x%8x \n", 84},
    {nullptr, " down count          :0x%8x \n", 88},
    {nullptr, " down peek           :%10d \n", 92},
};

// Sends a request whose block is the given 32-bit words.
template <std::size_t N> int words_request(const Ctl &ctl, uint32_t code, uint32_t (&words)[N])
{
    // Taking the array by reference keeps its length, so sizeof covers the whole block and not a
    // pointer. The request works on the caller's own words, which lets cmd_debug print them
    // afterwards.
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    return dev.request(code, words, sizeof words);
}

} // namespace

// The argument is read without a size check, so the caller must pass at least one word. The same
// holds for the other commands here that index their arguments directly.
int cmd_gdev(const Ctl &ctl, Args a)
{
    const auto devno = number(a[0]);
    if (!devno)
        return kBadArgument;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // Goes to standard error, which keeps standard output to the dump itself.
    ctl.warn("usrdevno : %d\n", *devno);
    // The first word carries the device number into the request, and the other 255 start as zero.
    uint32_t block[256] = {static_cast<uint32_t>(*devno)};
    if (const int e = dev.request(WREN_IOC_DUMP_DEV, block, sizeof block, "IOCGDEV error"))
        return e;
    const auto *bytes = reinterpret_cast<const uint8_t *>(block);
    // The block is 1024 bytes, but the dump shows the first 512, as 32 rows of 16 in memory order.
    for (int i = 0; i < 512; ++i) {
        // Rows after the first begin with a line break, so no row needs to know whether it is the
        // last. The final say() closes the dump.
        if (i % 16 == 0)
            ctl.say(i == 0 ? "%04x: " : "\n%04x: ", i);
        ctl.say("%02x ", bytes[i]);
    }
    ctl.say("\n");
    return 0;
}

int cmd_gparam(const Ctl &ctl, Args)
{
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    wren_params_t p;
    std::memset(&p, 0, sizeof p);
    if (const int e = dev.request(WREN_IOC_GET_PARAMS, &p, sizeof p))
        return e;
    ctl.say(" -----------wren_gparam------------ \n");
    for (const char *name : kParamGroups) {
        // A null entry ends a group, so the table needs one after its last name for the output to
        // end with a line break.
        if (!name) {
            ctl.say("\n\r");
            continue;
        }
        // The index is used without testing for -1, so a name added to kParamGroups must also be
        // in kParamNames.
        const uint32_t v = p.word[param_index(name)];
        if (decimal(name))
            ctl.say("%s(%d)", name, static_cast<int>(v));
        else
            ctl.say("%s(0x%x)", name, v);
    }
    return 0;
}

int cmd_stat(const Ctl &ctl, Args)
{
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // 24 words make 96 bytes, which must stay large enough for the highest offset in kStatLines.
    uint32_t block[24] = {};
    if (const int e = dev.request(WREN_IOC_GET_STATS, block, sizeof block, "IOCGDEVSTAT error"))
        return e;
    for (const StatLine &l : kStatLines) {
        if (l.heading)
            ctl.say("%s", l.heading);
        // The byte offset becomes a word index, so offset 36 reads block[9].
        ctl.say(l.format, block[l.offset / 4]);
    }
    return 0;
}

// Three forms share one request: no argument clears all, "inner" selects the inner counters, and a
// number selects one vif. The second word stays 0 unless a vif is given.
int cmd_clearstat(const Ctl &ctl, Args a)
{
    uint32_t words[2] = {WREN_CLEAR_ALL, 0};
    if (a.size() > 0) {
        // The word is tested before number() sees it, since "inner" has no leading digits and
        // would be answered with 22.
        if (std::strcmp(a[0], "inner") == 0) {
            words[0] = WREN_CLEAR_INNER;
        } else {
            const auto vif = number(a[0]);
            if (!vif)
                return kBadArgument;
            words[0] = WREN_CLEAR_VIF;
            words[1] = static_cast<uint32_t>(*vif);
        }
    }
    return words_request(ctl, WREN_IOC_CLEAR_STATS, words);
}

int cmd_getcdev(const Ctl &ctl, Args a)
{
    // Both words are parsed before the device is opened, so a bad argument returns 22 without a
    // request.
    const auto type = number(a[0]);
    const auto num = number(a[1]);
    if (!type || !num)
        return kBadArgument;
    wrenc_dev_val_t v;
    std::memset(&v, 0, sizeof v);
    // Type and num select the character device. They are set after the memset, which would
    // otherwise wipe them.
    v.type = static_cast<uint32_t>(*type);
    v.num = static_cast<uint32_t>(*num);
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    if (const int e = dev.request(WREN_IOC_GET_CDEV, &v, sizeof v))
        return e;
    ctl.say("--- wren chr dev ---\n\r");
    ctl.say(" type          :  %8d \n", static_cast<int>(v.type));
    ctl.say(" num           :  %8d \n", static_cast<int>(v.num));
    ctl.say(" rqcntmax      :  %8d \n", static_cast<int>(v.rqcntmax));
    ctl.say(" rqdisccnt     :0x%8x \n", v.rqdisccnt);
    ctl.say(" rqokcnt       :0x%8x \n", v.rqokcnt);
    ctl.say(" rqcnt         :0x%8x \n", v.rqcnt);
    return 0;
}

int cmd_setcdev(const Ctl &ctl, Args a)
{
    const auto type = number(a[0]);
    const auto num = number(a[1]);
    const auto max = number(a[2]);
    if (!type || !num || !max)
        return kBadArgument;
    // The maximum goes into the fifth word, with zeros in the words between. Arguments 1, 2 and 50
    // are sent as 1, 2, 0, 0, 50, 0, 0, 0.
    uint32_t words[8] = {static_cast<uint32_t>(*type), static_cast<uint32_t>(*num), 0, 0,
                         static_cast<uint32_t>(*max), 0, 0, 0};
    return words_request(ctl, WREN_IOC_SET_CDEV, words);
}

int cmd_debug(const Ctl &ctl, Args a)
{
    const auto level = number(a[0]);
    if (!level)
        return kBadArgument;
    uint32_t words[1] = {static_cast<uint32_t>(*level)};
    if (const int e = words_request(ctl, WREN_IOC_DEBUG, words))
        return e;
    // Prints the word as it stands after the request, not the typed level, so a value written back
    // by the driver would show.
    ctl.say(" level(%d)\n", static_cast<int>(words[0]));
    return 0;
}

int cmd_srlimit(const Ctl &ctl, Args a)
{
    const auto max = number(a[0]);
    const auto ave = number(a[1]);
    if (!max || !ave)
        return kBadArgument;
    uint32_t words[2] = {static_cast<uint32_t>(*max), static_cast<uint32_t>(*ave)};
    if (const int e = words_request(ctl, WREN_IOC_RX_LIMIT, words))
        return e;
    // Unlike cmd_debug, this repeats the typed values and not the request block.
    ctl.say(" max(%d) ave(%d)\n", *max, *ave);
    return 0;
}

int cmd_rxctl(const Ctl &ctl, Args a)
{
    const auto interval = number(a[0]);
    const auto up_wait = number(a[1]);
    const auto down = number(a[2]);
    const auto up = number(a[3]);
    if (!interval || !up_wait || !down || !up)
        return kBadArgument;
    // The first two settings are full words, but down and up take one byte each, so values from 0
    // to 255 are the ones that arrive unchanged.
    wren_rxctl_t r = {static_cast<uint32_t>(*interval), static_cast<uint32_t>(*up_wait),
                      static_cast<uint8_t>(*down), static_cast<uint8_t>(*up), {0, 0}};
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    return dev.request(WREN_IOC_RX_CONTROL, &r, sizeof r);
}

int cmd_ka(const Ctl &ctl, Args)
{
    // words_request() takes a reference to an array, so even a single fixed word needs a named
    // array.
    uint32_t words[1] = {1};
    return words_request(ctl, WREN_IOC_KEEPALIVE, words);
}

int cmd_gbddump(const Ctl &ctl, Args)
{
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // Static storage keeps the large fragment block off the stack. One buffer serves each request
    // in turn.
    static wren_bd_frag_t frag;
    // A failed request returns at once, so the kinds after it are not dumped either.
    for (uint32_t kind = 1; kind <= 7; ++kind) {
        // The loop has no limit of its own and runs until a fragment is not exactly full. Sizes
        // 1920, 1920 and 512 mean requests at offsets 0, 1920 and 3840. When the data ends on a
        // full fragment, one more request follows, and a size of 0 ends the kind.
        for (uint32_t offset = 0;; offset += WREN_BD_FRAGMENT) {
            // The buffer still holds the previous answer, so it is cleared and both kind and
            // offset are set again for each request.
            std::memset(&frag, 0, sizeof frag);
            frag.kind = kind;
            frag.offset = offset;
            if (const int e = dev.request(WREN_IOC_BD_DUMP, &frag, sizeof frag))
                return e;
            ctl.say("\n----- BDKIND (%d) , flagment (%d) , size (%d) -----(%p)(%x)\n",
                    static_cast<int>(kind), static_cast<int>(offset), static_cast<int>(frag.size),
                    static_cast<void *>(&frag), frag.address);
            // The data block holds 1920 bytes: a larger size shows those and
            // ends the kind.
            const uint32_t shown = frag.size < WREN_BD_FRAGMENT ? frag.size : WREN_BD_FRAGMENT;
            for (uint32_t i = 0; i < shown; ++i) {
                // Row labels count from the fragment's reported address, so the second row of a
                // fragment at 0x1000 is labelled 00001010.
                if (i % 16 == 0)
                    ctl.say("\n%08x: ", frag.address + i);
                ctl.say("%02x ", frag.data[i]);
            }
            if (frag.size != WREN_BD_FRAGMENT)
                break;
        }
    }
    ctl.say("\n");
    return 0;
}

} // namespace wrenctl
