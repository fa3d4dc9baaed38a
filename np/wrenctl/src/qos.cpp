// wrenctl: the per-vif priority-to-QoS maps, and their listing as the
// commands that set them again.
#include "ctl.h"

#include <cstring>

#include "errtext.h"
#include "tarn/numread.h"
#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

namespace wrenctl {

namespace {

// The answers of the script-facing sub-commands indent by one blank.
constexpr tarn::xml::Style kAnswerStyle{1, 0};

// Bounds of the maps the dump walks.
constexpr int kDumpVifs = 64;
constexpr int kDumpPriorities = 17;
// Highest stream number that mapqos_cmd accepts and the listing prints, both in the user's
// numbering.
constexpr int kMaxStream = 256;

struct Colour {
    const char *word;
    int value;
};
// WREN_COLOR_DEFAULT has no word here, so mapqos_cmd cannot set it and the listing has to skip
// maps that carry it.
constexpr Colour kColours[] = {{"red", WREN_COLOR_RED}, {"yellow", WREN_COLOR_YELLOW},
                               {"green", WREN_COLOR_GREEN}};

const char *colour_word(int value)
{
    for (const Colour &c : kColours)
        if (c.value == value)
            return c.word;
    return "";
}

// An argument error of a script-facing sub-command: the message of `msg`
// with `word` in XML mode; the result is 22 either way.
int refuse(const Ctl &ctl, int msg, const char *word)
{
    if (ctl.xml)
        pr_errmsg(msg, word);
    return kBadArgument;
}

// The optional "vif<N>" word: its number, 0 without the word, or -1 after
// refusing it.
int interface_word(const Ctl &ctl, Args a, std::size_t at)
{
    if (a.size() <= at)
        return 0;
    const char *word = a[at];
    // Both a missing prefix, as in eth0, and a missing number, as in vifx, end up empty here and
    // are refused as invalid; vif300 parses and is caught by the range check instead.
    const auto n = std::strncmp(word, "vif", 3) == 0 ? number(word + 3) : std::nullopt;
    if (!n) {
        refuse(ctl, kMsgInvalid, word);
        return -1;
    }
    if (!vif_fits(*n)) {
        refuse(ctl, kMsgRange, "vif");
        return -1;
    }
    ctl.say(" interface %s%d \n", "vif", *n);
    return *n;
}

// Sends a map request of the script-facing sub-commands and answers: OK, or
// code 1 in XML mode; the result otherwise.
int send_answered(const Ctl &ctl, uint32_t code, wren_qos_map_t &map)
{
    Dev dev(ctl);
    int e = dev.open();
    // A failing open and a failing request share one XML answer, the inner error, so a script
    // cannot tell them apart; the returned result still does.
    if (e == 0)
        e = dev.request(code, &map, sizeof map);
    if (ctl.xml) {
        if (e != 0) {
            pr_errmsg(kMsgInner);
        } else {
            tarn::xml::Writer w(stdout, kAnswerStyle);
            tarn::xml::answer_ok(w);
        }
    }
    return e;
}

// Sends a map request of the raw sub-commands.
int send_plain(const Ctl &ctl, uint32_t code, wren_qos_map_t &map)
{
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    return dev.request(code, &map, sizeof map);
}

// The optional vif number of the raw sub-commands: 0 without it, -1 when
// refused.
int optional_vif(Args a, std::size_t at)
{
    if (a.size() <= at)
        return 0;
    const auto n = number(a[at]);
    // One value, -1, stands for a bad number and for one out of range, which is why callers test
    // for below 0.
    return n && vif_fits(*n) ? *n : -1;
}

} // namespace

int cmd_mapqos_cmd(const Ctl &ctl, Args a)
{
    if (a.size() < 2)
        return refuse(ctl, kMsgInvalid, "argument");
    const auto pri = number(a[0]);
    if (!pri)
        return refuse(ctl, kMsgUnknown, "label");

    // <stream>/<class>/<colour>
    const char *spec = a[1];
    // Each number is read up to its first non-digit and the next part starts at that end. For
    // 1/2/red, stream is 1 and rest points at /2/red; cls is then 2 and word points at /red.
    const auto stream = tarn::read_dec_prefix(spec);
    const char *rest = stream ? spec + stream->end : nullptr;
    const auto cls = rest && *rest == '/' ? tarn::read_dec_prefix(rest + 1) : std::nullopt;
    const char *word = cls ? rest + 1 + cls->end : nullptr;
    // A null word means that an earlier part failed to parse. Past this test stream and cls hold
    // values, which the range checks below rely on.
    if (!word || *word != '/' || word[1] == 0)
        return refuse(ctl, kMsgInvalid, spec);
    ++word;
    if (stream->value < 1 || stream->value > kMaxStream)
        return refuse(ctl, kMsgRange, "stream");
    if (cls->value < 0 || cls->value > 7)
        return refuse(ctl, kMsgRange, "class");
    int colour = -1;
    for (const Colour &c : kColours)
        if (std::strcmp(word, c.word) == 0)
            colour = c.value;
    if (colour < 0)
        return refuse(ctl, kMsgInvalid, "color");

    // Read last because an accepted word prints the interface line; a bad stream, class or colour
    // is thus refused before that line appears.
    const int vif = interface_word(ctl, a, 2);
    if (vif < 0)
        return kBadArgument;
    // Users count streams from 1 and the driver from 0, so 256 goes out as 255. Real-port mode
    // sends the typed number unchanged.
    const int sent = ctl.real ? stream->value : stream->value - 1;
    // Class fills the top three bits of the byte and colour the two below: class 7 with green (1)
    // gives 7 x 32 + 1 x 8 = 232.
    wren_qos_map_t map = {static_cast<uint8_t>(*pri), static_cast<uint8_t>(cls->value * 32 + colour * 8),
                          static_cast<uint16_t>(sent), static_cast<uint8_t>(vif), 0};
    return send_answered(ctl, WREN_IOC_SET_QOS, map);
}

int cmd_dmapqos_cmd(const Ctl &ctl, Args a)
{
    const auto pri = number(a[0]);
    if (!pri)
        return refuse(ctl, kMsgUnknown, "label");
    const int vif = interface_word(ctl, a, 1);
    if (vif < 0)
        return kBadArgument;
    // A deletion names just the priority and the vif; stream and class stay 0.
    wren_qos_map_t map = {static_cast<uint8_t>(*pri), 0, 0, static_cast<uint8_t>(vif), 0};
    return send_answered(ctl, WREN_IOC_DELETE_QOS, map);
}

// The raw form takes the colour as a number and sends the stream as typed, with no shift by one,
// whether or not real-port mode is on.
int cmd_mapqos(const Ctl &ctl, Args a)
{
    const auto pri = number(a[0]);
    const auto cls = number(a[1]);
    const auto colour = number(a[2]);
    const auto stream = number(a[3]);
    const int vif = optional_vif(a, 4);
    // A class above 7 or a colour above 3 would spill into the other field.
    if (!pri || !cls || !colour || !stream || vif < 0 || *cls < 0 || *cls > 7 || *colour < 0 ||
        *colour > 3)
        return kBadArgument;
    wren_qos_map_t map = {static_cast<uint8_t>(*pri), static_cast<uint8_t>(*cls * 32 + *colour * 8),
                          static_cast<uint16_t>(*stream), static_cast<uint8_t>(vif), 0};
    return send_plain(ctl, WREN_IOC_SET_QOS, map);
}

int cmd_dmapqos(const Ctl &ctl, Args a)
{
    const auto pri = number(a[0]);
    // Without a vif word this is 0, so a lone priority deletes from the map of vif 0.
    const int vif = optional_vif(a, 1);
    if (!pri || vif < 0)
        return kBadArgument;
    wren_qos_map_t map = {static_cast<uint8_t>(*pri), 0, 0, static_cast<uint8_t>(vif), 0};
    return send_plain(ctl, WREN_IOC_DELETE_QOS, map);
}

int cmd_gmapqos(const Ctl &ctl, Args a)
{
    const int vif = optional_vif(a, 0);
    if (vif < 0)
        return kBadArgument;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    ctl.say("----moss qos map ifno(%d)----\n", vif);
    // Indexed by the two colour bits and padded to one width so that the column lines up.
    static const char *const kWords[] = {"def   ", "green ", "yellow", "red   "};
    for (int pri = 0; pri <= 16; ++pri) {
        wren_qos_map_t map = {static_cast<uint8_t>(pri), 0, 0, static_cast<uint8_t>(vif), 0};
        // Unlike the dump below, this listing stops at the first priority the driver refuses and
        // returns that error.
        if (const int e = dev.request(WREN_IOC_GET_QOS, &map, sizeof map))
            return e;
        // Takes the byte apart again: 48 gives class 48 >> 5 = 1 and colour (48 >> 3) & 3 = 2,
        // yellow.
        ctl.say("priority[%2d]:spno[%5d]:class[%d]:color[%s]\n", pri, map.stream, map.clscol >> 5,
                kWords[(map.clscol >> 3) & 3]);
    }
    return 0;
}

int cmd_rconv_mapqos_cmd(const Ctl &ctl, Args)
{
    Dev dev(ctl);
    if (const int e = dev.open()) {
        // The error is a complete XML response of its own, so it has to be written before the
        // opening tags below.
        if (ctl.xml)
            pr_errmsg(kMsgInner);
        return e;
    }
    if (ctl.xml)
        std::fputs("<response>\n <config>\n", stdout);
    // Both bounds are inclusive, so vif 64 and priority 17 are asked too. Refused combinations are
    // skipped through quiet and do not change the final result.
    for (int vif = 0; vif <= kDumpVifs; ++vif) {
        for (int pri = 0; pri <= kDumpPriorities; ++pri) {
            wren_qos_map_t map = {static_cast<uint8_t>(pri), 0, 0, static_cast<uint8_t>(vif), 0};
            if (dev.quiet(WREN_IOC_GET_QOS, &map, sizeof map) != 0)
                continue;
            const int cls = map.clscol >> 5, colour = (map.clscol >> 3) & 3;
            // Undoes the shift of mapqos_cmd: a stored 9 is listed as 10, or as 9 in real-port
            // mode.
            const int stream = ctl.real ? map.stream : map.stream + 1;
            // Tests the stored stream, not the shifted one, so that the same map is left out in
            // both modes.
            const bool untouched_default =
                vif == 0 && map.stream == 0 && pri == 0 && cls == 0 && colour == WREN_COLOR_GREEN;
            // A listed line must be one mapqos_cmd takes back, so streams above its limit and
            // colours without a word are dropped.
            if (untouched_default || stream > kMaxStream || colour == WREN_COLOR_DEFAULT)
                continue;
            // The program name goes in whole, as the front end typed it.
            char tail[96];
            // Stays empty for vif 0, which mapqos_cmd assumes without the word; the blank before
            // it is still printed.
            char vifword[16] = "";
            if (vif != 0)
                std::snprintf(vifword, sizeof vifword, "vif%d", vif);
            // The tail is formatted apart from the program name, so this fixed buffer holds short
            // words and small numbers whatever the length of the name.
            std::snprintf(tail, sizeof tail, " -t -s mapqos_cmd %d %d/%d/%s %s", pri, stream, cls,
                          colour_word(colour), vifword);
            if (ctl.xml) {
                std::fputs("       <command type=\"string\">", stdout);
                tarn::xml::put_escaped(stdout, ctl.prog);
                tarn::xml::put_escaped(stdout, tail);
                std::fputs("</command>\n", stdout);
            } else {
                ctl.say("%s%s\n", ctl.prog, tail);
            }
        }
    }
    if (ctl.xml)
        std::fputs(" </config>\n <result>OK</result>\n</response>\n", stdout);
    return 0;
}

} // namespace wrenctl
