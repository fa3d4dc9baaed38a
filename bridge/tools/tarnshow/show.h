// What the views of tarnshow share: the one writer on standard output (its
// depth is the process-wide indentation), the answers, the words of the
// invocation and the walk over a chunked listing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tarn/xmlwriter.h"
#include "tarnfdb.h"

namespace tarnshow {

// The words after the program name: w[0] is "show", w[1] the object.
using Words = std::span<char *const>;

// A view prints its answer and answers true, or answers false when the words
// do not form its command, and the usage text is printed instead.
using View = bool (*)(Words w);

tarn::xml::Writer &out();

// The NG answer.
void answer_ng(int code, std::string_view message);
// The OK answer's opening ("response", "result" OK, "data"), and its close.
void begin_data();
void end_data();

// A word read as a decimal number in full (digits only).
bool read_number(std::string_view word, int &n);

// Common leaf words.
const char *on_off(bool on);
const char *color_word(unsigned color);
const char *type_word(unsigned type); // port and member types
// A membership's tag type: hexadecimal when tagged, empty when not.
void tagtype_leaf(bool tagged, unsigned tagtype);
// The VLAN name of a VID, empty when there is none.
void vlanname_leaf(const char *element, unsigned vid);

// A forwarding entry's owner word (by fil_permit).
const char *owner_word(unsigned permit);
// The entry's address, "<mac_address>..</mac_address>" at the left margin.
void mac_line(tarn::xml::Writer &w, const tarnfdb_filinfo_t &e);
// A leaf holding a decimal number (without printf, for long listings).
void number_leaf(tarn::xml::Writer &w, std::string_view element, uint32_t n);

// Forwarding entries per listing call.
constexpr int kFilChunk = 64;

// The result buffer of a listing, freed with its scope.
class Rope {
public:
    Rope(int capacity, int elem_size) : rb_(tarnfdb_alloc_ropebuf(capacity, elem_size)) {}
    ~Rope() { tarnfdb_free_ropebuf(rb_); }
    Rope(const Rope &) = delete;
    Rope &operator=(const Rope &) = delete;
    bool ok() const { return rb_ != nullptr; }
    tarnfdb_ropebuf_t *get() const { return rb_; }

private:
    tarnfdb_ropebuf_t *rb_;
};

// NG 4000 "tarnfdb_alloc_ropebuf", for a listing whose buffer is missing.
void answer_no_buffer();

// Calls each(element) for every element of a chunked listing: query(cursor,
// buffer) fills the buffer and answers a positive value while more remain, 0
// after the last chunk and a negative value on error, which ends the list.
template <class T, class Cursor, class Query, class Each>
void for_each_listed(const Rope &rope, Query query, Each each)
{
    Cursor cur{};
    int rc;
    do {
        rc = query(&cur, rope.get());
        if (rc < 0)
            break;
        const T *e = static_cast<const T *>(rope.get()->first);
        for (uint32_t i = 0; i < rope.get()->filled; ++i)
            each(e[i]);
    } while (rc > 0);
}

// An OK answer whose data is one block `element` holding every element of
// a listing, or NG 4000 without a buffer.
template <class T, class Cursor, class Query, class Each>
void list_view(int capacity, std::string_view element, Query query, Each each)
{
    Rope rope(capacity, sizeof(T));
    if (!rope.ok()) {
        answer_no_buffer();
        return;
    }
    begin_data();
    out().start_block(element);
    for_each_listed<T, Cursor>(rope, query, each);
    out().end();
    end_data();
}

// The views.
bool view_fdb_port(Words w);
bool view_vlan_all(Words w);
bool view_vlan_one(Words w);
bool view_port_all(Words w);
bool view_port_one(Words w);
bool view_ether(Words w);
bool view_protgroup(Words w);
bool view_fdb_vlan(Words w);
bool view_port_streams(int port);
bool view_stream_one(Words w);
bool view_stream_all(Words w);
bool view_stream_busy(Words w);

} // namespace tarnshow
