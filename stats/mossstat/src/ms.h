// The NP statistics code of mossstat and tclmossstat: the `ms_` functions.
//
// A target handler reads its words, sends one NP command per `_get_`
// function through libnpc, asks libperfmon for the 64-bit values and rates
// of the octet counters, and either appends its XML to the response
// document (print on) or fills the caller's structure (print off, the
// C-callable interface of the extension). Results are 0 or the codes of
// mossstat.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mossstat.h"
#include "mossstatgsp.h"
#include "npc.h"
#include "perfmon.h"
#include "tarn/xmlwriter.h"

namespace ms {

constexpr std::size_t kBufSize = 9216;       // the response buffer
constexpr std::size_t kFallbackSize = 256;   // the document of a failed allocation
constexpr int kVlanNameMax = 30;             // the longest VLAN name the database holds

// Bit 0: "exclude_class" was given.
extern uint32_t ms_flags;
constexpr uint32_t kExcludeClass = 0x1;

// The value attributes.
enum class Type { none, int_, counter, counter64, counterHL, rate };

// The response document in one bounded buffer. Block elements are kept
// open on a stack, so a target that fails half-way can close them all
// before the result block and the document still parses.
class Doc {
public:
    Doc(char *buf, std::size_t cap) : sink_(buf, cap) {}

    // Opens "<name>" on a line of its own, `sp` blanks in.
    void begin(int sp, const char *name);
    // Closes the innermost open element at its own indentation.
    void end();
    // Closes every open element down to `depth` elements.
    void close_to(int depth);
    int depth() const { return depth_; }
    // A value element: `sp` blanks, <name attr>value</name>.
    void value(int sp, const char *name, Type t, const char *fmt, ...)
        __attribute__((format(printf, 5, 6)));
    // A value element whose value is a user's text, escaped.
    void text(int sp, const char *name, const char *value);
    void raw(const char *text);
    std::size_t size() const { return sink_.size(); }

private:
    struct Open {
        const char *name;
        int sp;
    };
    static constexpr int kMaxDepth = 12;
    tarn::xml::Sink sink_;
    Open open_[kMaxDepth];
    int depth_ = 0;
};

// What a caller of the C-callable interface wants instead of XML.
struct Fill {
    int sel;    // bridge port: 1 port block, 2 one class; stream: 1 sums, 2 one class, 3 one colour
    int cls;    // class 0-7
    int color;  // 0 GREEN, 1 YELLOW, 2 RED
    void *out;  // the structure
};

// The document's frame.
void ms_header(Doc &d);
void ms_result(int code, Doc &d);
const char *ms_message(int code);

// The NP channel and the send of one command: the statistics pack
// library's, which perfmond uses too.
using ::ms_cfg_init;
using ::ms_cfg_send;

// One NP command's life: channel, command, send; the command is freed and
// the channel released when it goes.
class NpCall {
public:
    NpCall() = default;
    NpCall(const NpCall &) = delete;
    NpCall &operator=(const NpCall &) = delete;
    ~NpCall() { done(); }
    // 0, or 12 when no channel opens.
    int open();
    // Takes the built command (null: 12) and sends it: 0, or the send's
    // result (non-zero).
    int send(npc_cmd_t *cmd);
    const npc_cmd_t *cmd() const { return cmd_; }
    void done();

private:
    npc_handle_t *h_ = nullptr;
    npc_cmd_t *cmd_ = nullptr;
};

// A maintenance query of the key (group, statistic, index text).
void ms_key(mainte_query_t &q, const char *group, const char *statistic, uint32_t raw,
            const char *index_fmt, ...) __attribute__((format(printf, 5, 6)));
// The 64-bit value, printed as counter64 and counterHL: false when the
// query failed.
bool ms_print_value(Doc &d, int sp, const char *name, const char *name_hl, mainte_query_t &q);
// The rates of `rate_statistic`, printed with `fmt`: false when the query failed.
bool ms_print_rates(Doc &d, int sp, const char *name_s, const char *name_l, mainte_query_t &q,
                    const char *rate_statistic, const char *fmt);
// A rate as a structure field: truncated, 0 below 0, 4294967295 above.
uint32_t ms_rate_word(double rate);

// The targets, with the words after the target's name.
using Args = const char *const *;
int ms_ether(int argc, Args argv, Doc &d, int print);
int ms_ether_get_statis(int first, int count, Doc &d, int print, mossstat_ether_t *out);
int ms_ether_get_octet_only(int first, int count, Doc &d, int print);
int ms_port(int argc, Args argv, Doc &d, int print);
int ms_port_get_statis(int port, Doc &d, int print, const Fill *fill);
int ms_port_get_octet_only(int port, Doc &d, int print);
int ms_vlan(int argc, Args argv, Doc &d);
// `vid_of` resolves the VLAN name: 0, or non-zero when it is unknown.
using VidOf = int (*)(void *ctx, const char *name, int *vid);
int ms_vlan_named(int argc, Args argv, Doc &d, VidOf vid_of, void *ctx);
int ms_vlan_get_statis(const char *name, int vid, int port, Doc &d);
int ms_vlan_get_octet_only(const char *name, int vid, int port, Doc &d);
int ms_stream(int argc, Args argv, Doc &d, int print);
int ms_stream_get_statis(int port, int stream, Doc &d, int print, const Fill *fill);
int ms_stream_get_octet_only(int port, int stream, Doc &d, int print);
int ms_vif(int argc, Args argv, Doc &d);
int ms_clearstats(int argc, Args argv, Doc &d);
int ms_fb_meminfo(Doc &d);
void ms_meminfo_disp(const char *pool_name, const npc_fb_pool_t &pool, Doc &d);
void percent(uint32_t part, uint32_t whole, uint64_t *integer, uint64_t *hundredths);

// A target of a front end's table.
struct Target {
    const char *word;
    int (*run)(int argc, Args argv, Doc &d);
};
// One document for the words (target first) into `buf` of kBufSize bytes:
// the header, the target's data, the result block. An empty or unknown
// target answers 22.
void ms_document(const Target *targets, std::size_t n, int argc, Args argv, char *buf,
                 std::size_t cap);
// The document of a failed buffer allocation (code 12), into `buf` of
// kFallbackSize bytes.
void ms_fallback(char *buf, std::size_t cap);

// Reads a leading decimal number as "%d" does: false when there is none.
bool ms_read_int(const char *word, int *v);

}  // namespace ms
