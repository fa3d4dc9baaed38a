/*
 * Holds the single XML writer on standard output and the small pieces the views build their
 * answers from. A view opens its document with begin_data, adds leaves and blocks through out(),
 * and closes it with end_data, or sends answer_ng alone instead. As the nesting depth lives in
 * that shared writer, every block opened must be ended before end_data.
 */
#include "show.h"

#include <charconv>
#include <cstdio>

#include "tarn/numread.h"
#include "tarn/xmlanswer.h"

namespace tarnshow {

tarn::xml::Writer &out()
{
    static tarn::xml::Writer writer(stdout, tarn::xml::Style{1, 0});
    return writer;
}

void answer_ng(int code, std::string_view message)
{
    tarn::xml::answer_ng(out(), code, {message});
}

void answer_no_buffer() { answer_ng(4000, "tarnfdb_alloc_ropebuf"); }

void begin_data() { out().start_block("response").leaf("result", "OK").start_block("data"); }

void end_data() { out().end().end(); }

bool read_number(std::string_view word, int &n)
{
    // Demands a digit first, so a sign or blank is refused whatever the prefix reader accepts.
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    auto r = tarn::read_dec_prefix(word);
    // The number must use up the word: "1x" stops after one character of two and is refused.
    if (!r || r->end != word.size())
        return false;
    n = r->value;
    return true;
}

const char *on_off(bool on) { return on ? "on" : "off"; }

const char *color_word(unsigned color)
{
    switch (color) {
    case 0: return "green";
    case 1: return "yellow";
    case 2: return "red";
    default: return "unknown";
    }
}

const char *type_word(unsigned type)
{
    return type == TARNFDB_PT_ETHER ? "ether" : type == TARNFDB_PT_VIF ? "vif" : "unknown";
}

void tagtype_leaf(bool tagged, unsigned tagtype)
{
    if (tagged)
        out().leaff("tagtype", "%x", tagtype);
    else
        out().leaf("tagtype", "");
}

void vlanname_leaf(const char *element, unsigned vid)
{
    char name[TARNFDB_VLAN_NAME_SIZE] = "";
    uint32_t err;
    // The name is cleared again on failure, so nothing the lookup may have written is printed.
    if (vid == 0 || tarnfdb_get_vlanname(int(vid), name, &err) != 0)
        name[0] = '\0';
    out().leaf(element, name);
}

const char *owner_word(unsigned permit)
{
    return permit == 0 ? "user" : permit == 1 ? "system" : "unknown";
}

// Written for every entry of a table of thousands: by hand, not printf.
void mac_line(tarn::xml::Writer &w, const tarnfdb_filinfo_t &e)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Twelve digits and five colons, without a terminator; hence the explicit length below.
    char mac[17];
    for (int i = 0; i < 6; ++i) {
        mac[3 * i] = kHex[e.mac[i] >> 4];
        mac[3 * i + 1] = kHex[e.mac[i] & 0xF];
        if (i < 5)
            mac[3 * i + 2] = ':';
    }
    w.leaf_unindented("mac_address", std::string_view(mac, sizeof mac));
}

void number_leaf(tarn::xml::Writer &w, std::string_view element, uint32_t n)
{
    // Ten digits hold the largest value, 4294967295.
    char digits[10];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    w.leaf(element, std::string_view(digits, size_t(r.ptr - digits)));
}

} // namespace tarnshow
