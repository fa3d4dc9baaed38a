/*
 * Builds a random list of configuration sentences from a seed, each sentence a vector of words.
 * run() calls one step per family, and the steps append to one shared output list. Earlier steps
 * also leave behind the port numbers, VLAN names and group count they made, and later steps draw
 * from these, so a stream sits on a created Ethernet port and a mirror names a created VLAN. The
 * randomness comes from a single engine, so adding, removing or moving one draw shifts the draws
 * after it for the same seed.
 */
#include "random_config.h"

#include <cstdio>
#include <random>

namespace tarn::test {

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::vector<Sentence> run()
    {
        // Must come first: streams, VLANs, bindings, entries and mirrors pick from the port lists
        // filled here. Likewise groups() must precede vlans(), and vlans() must precede the three
        // steps after it.
        ports();
        ether();
        streams();
        groups();
        vlans();
        classify();
        entries();
        mirrors();
        return out_;
    }

private:
    // ---- choices --------------------------------------------------------

    int pick(int n) { return int(rng_() % unsigned(n)); }
    // Both ends are included: between(64, 66) is 64 + pick(3). hi must not be below lo, since hi =
    // lo - 1 would make pick divide by zero.
    int between(int lo, int hi) { return lo + pick(hi - lo + 1); }
    // True once in one_in draws on average, so !chance(5) holds four times in five.
    bool chance(int one_in) { return pick(one_in) == 0; }
    template <size_t N>
    const char *one_of(const char *const (&words)[N])
    {
        return words[pick(int(N))];
    }
    static std::string str(long v) { return std::to_string(v); }
    static std::string hex(unsigned long v)
    {
        // Callers pass at most 32 bits, so eight digits and the terminator fit. There is no
        // padding: 5 gives "5", not "05".
        char b[16];
        snprintf(b, sizeof b, "%lx", v);
        return b;
    }
    const char *color() { return one_of({"green", "yellow", "red"}); }
    // The list must not be empty, or pick(0) divides by zero; callers check this first.
    std::string port_of(const std::vector<int> &from) { return str(from[size_t(pick(int(from.size())))]); }

    void say(Sentence s) { out_.push_back(std::move(s)); }

    // n entries separated by ",", each entry(i), possibly empty.
    template <class Entry>
    static std::string listed(int n, Entry entry)
    {
        // An empty entry still keeps its comma, so positions survive: four entries with only the
        // first and third set give "a,,c,".
        std::string list;
        for (int i = 0; i < n; ++i)
            list += (i ? "," : "") + entry(i);
        return list;
    }

    // A rate in kbit/s with, sometimes, a burst in bytes or kbytes.
    void rate_burst(Sentence &s)
    {
        s.insert(s.end(), {"rate", str(between(64, 100000))});
        // Three equal cases: a burst with the unit word "byte", a small burst without a unit, or
        // no burst.
        switch (pick(3)) {
        case 0: s.insert(s.end(), {"burst", str(between(80, 32000)), "byte"}); break;
        case 1: s.insert(s.end(), {"burst", str(between(1, 32))}); break;
        default: break;
        }
    }

    // ---- the families -------------------------------------------------

    void ports()
    {
        for (int p = 1; p <= 4; ++p)
            if (!chance(5)) {
                say({"create", "port", str(p), "npport", str(p), "portType", "ether"});
                ether_ports_.push_back(p);
            }
        for (int p = 101; p <= 103; ++p)
            if (chance(2)) {
                say({"create", "port", str(p), "npport", "0", "portType", "vif"});
                vif_ports_.push_back(p);
            }
        if (chance(3)) {
            say({"create", "port", "9", "npport", "0", "portType", "none"});
            // Port 9 joins the vif list although its type is none, so port_settings treats it as a
            // non-Ethernet port.
            vif_ports_.push_back(9);
        }
        // May end up empty when no port was drawn; users that pick from it have to test for that.
        all_ports_ = ether_ports_;
        all_ports_.insert(all_ports_.end(), vif_ports_.begin(), vif_ports_.end());
        for (int p : all_ports_)
            port_settings(p, p <= 4);
    }

    void port_settings(int p, bool ether)
    {
        const std::string n = str(p);
        // Puts "set port n" in front of the given words, so each setting below lists only its own
        // part.
        auto set = [&](Sentence words) {
            Sentence s = {"set", "port", n};
            s.insert(s.end(), words.begin(), words.end());
            say(s);
        };
        if (ether && chance(3))
            set({"aftype", chance(2) ? "tagonly" : "all"});
        // Half the draws stay within 1000, which a single uniform draw up to 1000000 would almost
        // never hit.
        if (ether && chance(3))
            set({"aging", str(chance(2) ? between(60, 1000) : between(60, 1000000))});
        if (chance(3))
            set({"ignoretag", chance(2) ? "on" : "off"});
        if (chance(3))
            set({"ignoreptag", chance(2) ? "on" : "off"});
        if (chance(3))
            set({"tagtype", one_of({"88a8", "9100", "8100", "ffff"})});
        if (chance(3))
            set({"default_class", str(between(1, 256)) + "/" + str(pick(8)) + "/" + color()});
        if (chance(3))
            set({"cosedit", chance(2) ? "on" : "off"});
        if (chance(3)) {
            // Eight positions, about a third of them left empty, as in "3,,5,0,,7,1,2".
            const std::string map = listed(8, [&](int) { return chance(3) ? std::string() : str(pick(8)); });
            if (chance(2))
                set({"cosmap", "bit", hex(unsigned(pick(256))), "val", map});
            else
                set({"cosmap", "val", map});
        }
        for (int c = 0; c < 8; ++c)
            if (chance(4)) {
                Sentence s = {"class_policing", "class", str(c), "on", "rcolor",
                              one_of({"green", "yellow", "red", "discard"})};
                rate_burst(s);
                set(s);
            }
        if (!ether && chance(2))
            set({"link_mode", chance(2) ? "or" : "and"});
        if (!ether && chance(2)) {
            // The port lists are fixed texts covering a single port, a range, a list, zero and an
            // unsorted mix; they do not depend on which ports were created.
            if (chance(3))
                set({"link_depend", "vlan"});
            else
                set({"link_depend", "port", one_of({"1", "2-4", "1,3", "0", "4,1-2"})});
        }
        if (chance(3))
            set({"bandwidth", chance(2) ? "frame_gap" : "frame_only"});
        for (const char *frame : {"bpdu", "lag", "pae"})
            if (chance(3))
                set({"link_frame", frame, chance(2) ? "forward" : "discard"});
        if (chance(3))
            set({"ignorefdb", chance(2) ? "on" : "off"});
        if (chance(2))
            say({"enable", "port", n});
    }

    void ether()
    {
        // Runs over 1 to 4 regardless of which Ethernet ports ports() created.
        for (int n = 1; n <= 4; ++n)
            if (chance(2)) {
                Sentence s = {"set", "ether", str(n), "shaping", "on"};
                rate_burst(s);
                say(s);
            }
    }

    void streams()
    {
        for (int p : ether_ports_)
            for (int k = pick(3); k > 0; --k)
                stream(str(p) + "/" + str(between(1, 256)));
    }

    void stream(const std::string &id)
    {
        const bool pq = chance(2);
        say({"create", "stream", id, "qostype", pq ? "pq" : "wfq"});
        if (chance(2)) {
            // hi is never below lo, and half the time equals it, so ranges of a single value occur
            // as well.
            const int lo = between(64, 50000), hi = chance(2) ? lo : between(lo, 100000);
            Sentence s = {"set", "stream", id, "shaping", "on"};
            // The same pair of rates has two spellings: separate maxrate and minrate words, or one
            // "lo-hi" word.
            if (chance(3)) {
                s.insert(s.end(), {"maxrate", str(hi), "minrate", str(lo)});
                // The two burst ranges meet at 8, so the minimum cannot exceed the maximum.
                if (chance(2))
                    s.insert(s.end(), {"maxburst", str(between(8, 32)), "minburst", str(between(1, 8))});
            } else {
                s.insert(s.end(), {"rate", str(lo) + "-" + str(hi)});
                // Drawn before the switch, so it uses up a draw even when no byte burst is
                // written. At most 16000, it leaves room for an upper end up to 32000.
                const int b = between(80, 16000);
                switch (pick(3)) {
                case 0: s.insert(s.end(), {"burst", str(b) + "-" + str(chance(2) ? b : between(b, 32000)), "byte"}); break;
                case 1: s.insert(s.end(), {"burst", str(between(1, 16)) + "-" + str(between(16, 32))}); break;
                default: break;
                }
            }
            say(s);
        }
        if (chance(2))
            say({"set", "stream", id, "priority", str(pick(8))});
        if (chance(2)) {
            // Each of the eight positions is empty, a hex value, or two hex values joined by a
            // slash, such as "1f/fc".
            const std::string map = listed(8, [&](int) {
                return chance(2) ? hex(unsigned(pick(256))) + (chance(2) ? "/" + hex(unsigned(pick(256))) : "")
                                 : std::string();
            });
            say({"set", "stream", id, "tosmap", map});
        }
        if (chance(3))
            say({"create", "queue", id + "/-"});
        for (int c = 0; c < 8; ++c) {
            const std::string q = id + "/" + str(c);
            if (chance(3))
                say({"create", "queue", q});
            // Independent of the create above, so a queue may be given settings without a create
            // sentence of its own.
            if (chance(3)) {
                Sentence s = {"set", "queue", q, "pri", str(pick(8))};
                // A ratio is written only for wfq streams.
                if (!pq && chance(2))
                    s.insert(s.end(), {"ratio", str(between(1, 100))});
                say(s);
            }
            if (chance(4))
                say({"set", "queue", q, "queue_length", str(between(1000, 400000))});
            if (chance(4)) {
                // Both start below 100, so the upper ends drawn up to 255 are never smaller: t =
                // 40 gives "40" or, say, "40-200".
                const int t = pick(100), d = pick(100);
                say({"set", "queue", q, "color", color(), "drop_type", "wred", "thresh",
                     chance(2) ? str(t) : str(t) + "-" + str(between(t, 255)), "drop",
                     chance(2) ? str(d) : str(d) + "-" + str(between(d, 255))});
            }
            if (chance(10))
                say({"set", "queue", q, "color", color(), "drop_type", "taildrop"});
        }
    }

    void groups()
    {
        // At least one group, because vlans() draws a group number from 1 to groups_.
        groups_ = 1 + pick(3);
        for (int g = 1; g <= groups_; ++g) {
            say({"create", "protgroup", str(g)});
            // k stays below 16, so no two groups share a protocol number: g = 2, k = 3 gives 8823.
            for (int k = between(1, 3); k > 0; --k)
                say({"add", "protocol", hex(unsigned(0x8800 + 16 * g + k)), "to", "protgroup", str(g)});
        }
    }

    void vlans()
    {
        // The second name holds < and &, which XML text must escape.
        const char *names[] = {"office", "a<b&c", "voice", "x"};
        for (int v = 0; v < 4; ++v) {
            const std::string name = names[v];
            // The ranges do not overlap, so the four ids always differ: v = 2 gives 4098 or a
            // number from 300 to 349.
            say({"create", "vlan", name, "vid", str(chance(4) ? 4096 + v : 100 * (v + 1) + pick(50))});
            vlans_.push_back(name);
            if (chance(2))
                say({"set", "vlan", name, "simple_loop_detection", "on"});
            if (chance(3))
                say({"set", "vlan", name, "ignorefdb", "on"});
            if (chance(3))
                say({"set", "vlan", name, "learning", "off"});
            for (int p : all_ports_) {
                Sentence s = {"add", "port", str(p), "to", "vlan", name};
                // Tagged, untagged for one protocol group, plainly untagged, or no membership; the
                // last continues the port loop and writes nothing.
                switch (pick(4)) {
                case 0: s.insert(s.end(), {"tag", "on", "tagtype", one_of({"88a8", "8100", "9100"})}); break;
                case 1: s.insert(s.end(), {"tag", "off", "protgroup", str(between(1, groups_))}); break;
                case 2: s.insert(s.end(), {"tag", "off"}); break;
                default: continue;
                }
                say(s);
            }
        }
    }

    std::string ipv4() { return str(pick(256)) + "." + str(pick(256)) + "." + str(pick(256)) + "." + str(pick(256)); }

    // A match word of a field with values 0..max: v, v-w, -w or v/m.
    std::string number(int max, bool hex_values = false)
    {
        auto word = [&](int v) { return hex_values ? hex(unsigned(v)) : str(v); };
        const int a = pick(max + 1);
        switch (pick(4)) {
        case 0: return word(a) + "-" + word(between(a, max));
        // Hex fields get a plain value here instead of the form with an open start.
        case 1: return hex_values ? word(a) : "-" + word(a);
        // The mask is hex even when the value is decimal: 17 with mask 240 becomes "17/f0".
        case 2: return word(a) + "/" + hex(unsigned(pick(max + 1)));
        default: return word(a);
        }
    }

    std::string address()
    {
        switch (pick(3)) {
        case 0: return ipv4() + "/" + str(pick(33));
        // The last octets come from 0-99 and 100-255, so the range always runs upwards.
        case 1: return "10.0.0." + str(pick(100)) + "-10.0.0." + str(between(100, 255));
        default: return ipv4();
        }
    }

    void classify()
    {
        for (int n = 1; n <= 3; ++n) {
            if (chance(3))
                continue;
            say({"create", "clslist", str(n)});
            // One mode per list; each line takes it or "normal", so a list never mixes two modes
            // other than normal.
            const char *mode = one_of({"normal", "dscp", "dot1p"});
            for (int k = between(1, 4); k > 0; --k) {
                // Fields are positional, so an unused one becomes a dash. The value is drawn
                // before the coin is tossed, and its draws are spent either way.
                auto field = [&](std::string value) { return chance(2) ? value : std::string("-"); };
                const std::string ext = listed(4, [&](int) {
                    return chance(2) ? hex(rng_()) + (chance(2) ? "/" + hex(rng_()) : "") : std::string();
                });
                Sentence s = {"add", "classify",
                              str(between(1, 256)) + "/" + str(pick(8)) + "/" + color(), chance(2) ? mode : "normal",
                              field(address()), field(address()), field(number(255)),
                              field(chance(2) ? one_of({"tcp", "udp", "icmp"}) : number(255)),
                              field(number(65535)), field(number(65535)), field(number(4095)),
                              field(number(7)), field(number(0xffff, true)), field(ext),
                              "to", "clslist", str(n)};
                if (chance(3))
                    s.insert(s.end(), {"line", str(between(1, 3))});
                say(s);
            }
            for (int b = pick(3); b > 0 && !all_ports_.empty(); --b) {
                // Port and VLAN are drawn independently, without looking at the memberships made
                // in vlans().
                Sentence s = {"add", "clslist", str(n), "to", "port", port_of(all_ports_), "vlan",
                              vlans_[size_t(pick(int(vlans_.size())))]};
                if (chance(2))
                    s.push_back(listed(4, [&](int) {
                        return chance(2) ? str(pick(1600)) + (chance(2) ? std::string("/") + one_of({"1", "2", "4"}) : "")
                                         : std::string();
                    }));
                say(s);
            }
        }
    }

    // 0x10 plus 0 to 0xdf gives 10 to ef, always two digits, which hex() alone would not ensure.
    std::string mac() { return "02:00:00:" + hex(unsigned(0x10 + pick(0xe0))) + ":00:" + hex(unsigned(0x10 + pick(0xe0))); }

    void entries()
    {
        for (int k = pick(4); k > 0 && !all_ports_.empty(); --k) {
            const std::string vlan = vlans_[size_t(pick(int(vlans_.size())))];
            // The three forms are equally likely: one third here, then half of the remaining two
            // thirds each.
            if (chance(3))
                say({"create", "sfdbentry", mac(), "in", "vlan", vlan, "discard"});
            else if (chance(2))
                say({"create", "sfdbentry", mac(), "in", "vlan", vlan, "port", port_of(all_ports_)});
            else
                say({"create", "sfdbentry", mac(), "in", "vlan", vlan, "port", port_of(all_ports_), "flag",
                     hex(unsigned(pick(256)))});
        }
        for (int k = pick(3); k > 0 && !all_ports_.empty(); --k)
            say({"create", "lfdbentry", mac(), "in", "port", port_of(all_ports_), one_of({"discard", "local"})});
    }

    void mirrors()
    {
        // Also keeps port_of from drawing from an empty list below.
        if (ether_ports_.size() < 2)
            return;
        for (int m = 1; m <= 4; ++m) {
            if (chance(2))
                continue;
            const std::string n = str(m);
            say({"create", "mirror", n});
            const std::string src = port_of(ether_ports_);
            const std::string vlan = vlans_[size_t(pick(int(vlans_.size())))];
            switch (pick(5)) {
            case 0: say({"set", "mirror", n, "source", "port", src, "in"}); break;
            case 1: say({"set", "mirror", n, "source", "port", src, "in", "vlan", vlan}); break;
            case 2: say({"set", "mirror", n, "source", "port", src, "out"}); break;
            case 3: say({"set", "mirror", n, "source", "port", src, "out", "vlan", vlan}); break;
            default: say({"set", "mirror", n, "source", "vlan", vlan}); break;
            }
            // Drawn separately from the source, so both can name the same port.
            say({"set", "mirror", n, "dest", "port", port_of(ether_ports_)});
            if (chance(2))
                say({"set", "mirror", n, "classify", str(between(1, 256)) + "/" + str(pick(8)) + "/" + color()});
            // A third each: a vid within 1-4094, a tagtype with a vid from 4096 to 8191, or no
            // tag.
            if (chance(3))
                say({"set", "mirror", n, "tag", "on", "vid", str(between(1, 4094))});
            else if (chance(2))
                say({"set", "mirror", n, "tag", "on", "tagtype", one_of({"88a8", "8100"}), "vid", str(between(4096, 8191))});
            if (chance(2))
                say({"enable", "mirror", n});
        }
    }

    // The standard fixes this engine's number sequence for a seed; a library distribution in
    // pick() could vary between implementations.
    std::mt19937 rng_;
    std::vector<Sentence> out_;
    std::vector<int> ether_ports_, vif_ports_, all_ports_;
    std::vector<std::string> vlans_;
    int groups_ = 0;
};

}  // namespace

std::vector<Sentence> random_configuration(unsigned seed) { return Generator(seed).run(); }

}  // namespace tarn::test
