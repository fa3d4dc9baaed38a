/* Stream commands, and the identifier, rate and burst words the stream,
 * queue and Ethernet commands share. */
#include "answer.h"
#include "fail_rows.h"
#include "handlers.h"
#include "qos_cmds.h"
#include "qos_words.h"
#include "side_parties.h"
#include "tarnfdb.h"

namespace tarnconfig {

namespace {

/* QoS types of a stream. */
constexpr int kWfq = 1, kPq = 2;
/* Parameters every new stream's QoS type gets. */
constexpr uint32_t kDeposit = 2048, kResolution = 64;
constexpr int32_t kPriorityLimit = 8; /* priorities are 0-7 */
constexpr int64_t kMaxRate = kRateMax;

// The match is exact, so `WFQ` gives nullopt just like an unknown word.
std::optional<int> read_qostype(std::string_view word)
{
    if (word == "wfq")
        return kWfq;
    if (word == "pq")
        return kPq;
    return std::nullopt;
}

/* A typed rate in bit/s when it is a number in range; 209 when it is not in
 * range; nullopt after the usage text or the answer. */
std::optional<int64_t> rate_word(const Invocation &in, int i)
{
    auto r = read_dec(in.w(i));
    if (!r) {
        print_usage(in.out);
        return std::nullopt;
    }
    // The range is tested on the scaled 64-bit value, and the answer is given that same value
    // rather than the typed number.
    int64_t rate = scale_rate(*r);
    if (!rate_in_range(rate)) {
        answer_out_of_range(in.out, 209, rate);
        return std::nullopt;
    }
    return rate;
}

/* Stream shaping values: minimum and maximum rate and burst. */
struct Shaping {
    // The defaults stand for words left out of the sentence: no minimum rate, and kDefaultBurst
    // for both bursts. The two forms overwrite what was typed.
    int64_t minrate = 0, maxrate = 0;
    int64_t minburst = kDefaultBurst, maxburst = kDefaultBurst;
};

/* on rate <a>[-<b>] [burst <a>[-<b>] [{byte|kbyte}]] */
std::optional<Shaping> shaping_rate_form(const Invocation &in)
{
    Shaping s;
    // A single rate sets minimum and maximum alike.
    auto rates = read_number_range(in.w(6));
    if (!rates) {
        print_usage(in.out);
        return std::nullopt;
    }
    s.minrate = scale_rate(rates->first);
    s.maxrate = scale_rate(rates->last);
    // The maximum is tested first, so it is the one named when both ends are wrong. The minimum is
    // not held to rate_in_range, which lets a range start at 0.
    if (!rate_in_range(s.maxrate)) {
        answer_out_of_range(in.out, 209, s.maxrate);
        return std::nullopt;
    }
    /* A negative minimum is refused like one above the maximum. */
    if (s.minrate < 0 || s.minrate > kMaxRate || s.minrate > s.maxrate) {
        answer_out_of_range(in.out, 209, s.minrate);
        return std::nullopt;
    }
    // A burst takes w(7) and w(8), so nine words. Without it both bursts keep their default.
    if (in.n() < 9)
        return s;
    auto bursts = read_number_range(in.w(8));
    // The unit is optional and kbyte when absent. A unit word that is present but unknown leaves
    // this empty and leads to the usage text.
    std::optional<int64_t> unit = in.n() >= 10 ? read_burst_unit(in.w(9)) : kBurstKbyte;
    if (in.w(7) != "burst" || !bursts || !unit) {
        print_usage(in.out);
        return std::nullopt;
    }
    s.minburst = scale_burst(bursts->first, *unit);
    s.maxburst = scale_burst(bursts->last, *unit);
    // As with the rates, the maximum is tested and named before the minimum.
    if (!burst_in_range(s.maxburst)) {
        answer_out_of_range(in.out, 211, s.maxburst);
        return std::nullopt;
    }
    // Equal ends are accepted, so a single burst number sets both.
    if (!burst_in_range(s.minburst) || s.maxburst < s.minburst) {
        answer_out_of_range(in.out, 211, s.minburst);
        return std::nullopt;
    }
    return s;
}

/* on maxrate <r> [minrate <r> [maxburst <b> [minburst <b>]]], bursts in kbytes */
std::optional<Shaping> shaping_maxrate_form(const Invocation &in)
{
    Shaping s;
    // rate_word has already answered when it returns nothing, here and for the minimum.
    auto max = rate_word(in, 6);
    if (!max)
        return std::nullopt;
    s.maxrate = *max;
    if (in.n() >= 9) {
        if (in.w(7) != "minrate") {
            print_usage(in.out);
            return std::nullopt;
        }
        // In this form a typed minimum must lie in the same range as the maximum. Leaving out the
        // minrate words keeps it at 0.
        auto min = rate_word(in, 8);
        if (!min)
            return std::nullopt;
        if (*min > s.maxrate) {
            answer_out_of_range(in.out, 209, *min);
            return std::nullopt;
        }
        s.minrate = *min;
    }
    // Each row holds the keyword's position, the keyword and the place for its value, so one loop
    // reads both bursts. The pointers lead into the local s, which is returned after the loop.
    struct BurstWord {
        int at;
        const char *keyword;
        int64_t *value;
    } bursts[] = {{9, "maxburst", &s.maxburst}, {11, "minburst", &s.minburst}};
    for (const BurstWord &b : bursts) {
        // maxburst at 9 needs eleven words and minburst at 11 needs thirteen. The loop stops at
        // the first one absent, as minburst can only follow maxburst.
        if (in.n() < b.at + 2)
            break;
        auto v = read_dec(in.w(b.at + 1));
        if (in.w(b.at) != b.keyword || !v) {
            print_usage(in.out);
            return std::nullopt;
        }
        *b.value = scale_burst(*v);
        // The value is already in s, but a burst out of range returns nullopt and s is dropped
        // with it.
        if (!burst_in_range(*b.value)) {
            answer_out_of_range(in.out, 211, *b.value);
            return std::nullopt;
        }
    }
    return s;
}

/* The answer of a one-call stream setting: OK, the missing-object answer
 * for the stream, or the message with port and stream. */
void answer_stream_setting(const Invocation &in, const StreamId &id, int rc, uint32_t err, const char *format)
{
    if (rc == 0)
        return answer_ok(in.out);
    // The format must take two ints, port then stream, because it is always filled in that order.
    answer_failure(in.out, err, {missing(106, id.stream), {0, format, id.port, id.stream}});
}

/* Create and delete stream: the identifier and the words the caller checked
 * (`words_ok`), then extra words, then the ranges; nullopt after an answer. */
std::optional<StreamId> whole_stream_sentence(const Invocation &in, bool words_ok)
{
    // The caller's words are judged together with the identifier, so a wrong keyword gets the
    // usage text before extra words or ranges are considered.
    auto id = read_stream_id(in.w(2));
    if (!id || !words_ok) {
        print_usage(in.out);
        return std::nullopt;
    }
    if (in.too_many()) {
        no_more_argument(in.out);
        return std::nullopt;
    }
    if (!stream_in_range(in.out, id->port, id->stream))
        return std::nullopt;
    return id;
}

} // namespace

// Writes the answer itself, so on false the caller must return without another one. Both bounds
// are included. The port is tested first and the check stops there, so one answer is given even
// when both numbers are wrong.
bool stream_in_range(FILE *out, int32_t port, int32_t stream)
{
    if (port < kStreamPortMin || port > kStreamPortMax) {
        answer_out_of_range(out, 206, port);
        return false;
    }
    if (stream < kStreamMin || stream > kStreamMax) {
        answer_out_of_range(out, 207, stream);
        return false;
    }
    return true;
}

// With 9/300/9 the port alone is reported; stream and class are not looked at.
bool queue_in_range(FILE *out, int32_t port, int32_t stream, int32_t cls)
{
    if (!stream_in_range(out, port, stream))
        return false;
    if (cls < kClassMin || cls > kClassMax) {
        answer_out_of_range(out, 208, cls);
        return false;
    }
    return true;
}

// A bad form and a number out of range both end as an empty result with one answer written, so
// callers need a single test. A returned identifier can be turned into an index directly.
std::optional<StreamId> stream_word(const Invocation &in)
{
    auto id = read_stream_id(in.w(2));
    if (!id)
        print_usage(in.out);
    else if (!stream_in_range(in.out, id->port, id->stream))
        id.reset();
    return id;
}

// Works like stream_word for the three-part identifier, with the class checked as well.
std::optional<QueueId> queue_word(const Invocation &in)
{
    auto id = read_queue_id(in.w(2));
    if (!id)
        print_usage(in.out);
    else if (!queue_in_range(in.out, id->port, id->stream, id->cls))
        id.reset();
    return id;
}

// k is the position of the word `rate`. With k = 4 the rate is w(5), `burst` w(6), its number w(7)
// and the unit w(8).
std::optional<RateBurst> rate_burst_words(const Invocation &in, int k)
{
    if (in.w(k) != "rate") {
        print_usage(in.out);
        return std::nullopt;
    }
    auto rate = rate_word(in, k + 1);
    if (!rate)
        return std::nullopt;
    int64_t burst = kDefaultBurst;
    // The burst counts as typed once its number is there, k + 4 words in all; a fifth word is the
    // unit. Without a burst kDefaultBurst is returned.
    if (in.n() >= k + 4) {
        auto b = read_dec(in.w(k + 3));
        std::optional<int64_t> unit = in.n() >= k + 5 ? read_burst_unit(in.w(k + 4)) : kBurstKbyte;
        if (in.w(k + 2) != "burst" || !b || !unit) {
            print_usage(in.out);
            return std::nullopt;
        }
        burst = scale_burst(*b, *unit);
        if (!burst_in_range(burst)) {
            answer_out_of_range(in.out, 211, burst);
            return std::nullopt;
        }
    }
    // The narrowing to 32 bits relies on the range checks above.
    return RateBurst{static_cast<uint32_t>(*rate), static_cast<uint32_t>(burst)};
}

// n is a port number. True means that nothing has been written and the caller still owes the OK;
// false means that the failure has been answered.
bool update_stream_rates(FILE *out, int n)
{
    uint32_t err = 0;
    if (tarnfdb_stream_shaping_rate_update(n, &err) == 0)
        return true;
    // The library's error value itself serves as the answer's code here, with no table of rows in
    // between.
    answer_ngf(out, static_cast<int>(err), "stream in port %d cannot update shaping rate.", n);
    return false;
}

/* create stream <p>/<s> qostype {wfq|pq} */
void cmd_create_stream(const Invocation &in)
{
    auto type = read_qostype(in.w(4));
    // The type is part of the words handed over for checking, so once an identifier comes back,
    // *type is known to hold a value.
    auto id = whole_stream_sentence(in, in.w(3) == "qostype" && type);
    if (!id)
        return;
    const int port = id->port, s = id->stream, si = stream_index(port, s);

    uint32_t err = 0;
    if (tarnfdb_create_stream(si, &err) != 0)
        return answer_failure(in.out, err,
                              {{2501, "streamno %d already exists.", s},
                               {2303, "not enough frame buffers to create stream."},
                               {2502, "maximum number of streams."},
                               {0, "cannot create stream %d.", s}});
    // The number passed is the stream less one: stream 1 gives 0. Delete stream must pass the same
    // value to take it off the port again.
    if (tarnfdb_add_stream_to_port(si, port, s - 1, &err) != 0) {
        answer_failure(in.out, err,
                       {missing(106, s), missing(102, port), {2401, "stream %d already belongs to port.", s},
                        {0, "cannot add stream %d.", s}});
        // A stream that cannot join its port is deleted again. The result is ignored and kept
        // apart from err, because the first failure has already been answered.
        uint32_t ignored = 0;
        tarnfdb_delete_stream(si, &ignored);
        return;
    }
    if (tarnfdb_set_qostype_in_stream(si, *type, kDeposit, kResolution, &err) != 0)
        return answer_failure(in.out, err, {missing(106, s), {0, "stream %d cannot set red.", s}});
    // The registry learns of the stream after it has been created, added to its port and given its
    // QoS type.
    register_stream(port, s);
    answer_ok(in.out);
}

/* delete stream <p>/<s> */
void cmd_delete_stream(const Invocation &in)
{
    auto id = whole_stream_sentence(in, true);
    if (!id)
        return;
    const int port = id->port, s = id->stream, si = stream_index(port, s);

    uint32_t err = 0;
    // A stream that still has queues is refused here, before anything is changed.
    if (tarnfdb_check_queue_in_stream(port, s, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, s), missing(102, port), {2403, "some queue belongs to stream %d yet.", s},
                               {0, "cannot remove stream %d.", s}});
    // The stream leaves its port before it is deleted, the reverse of the order in create stream.
    if (tarnfdb_rem_stream_from_port(si, port, s - 1, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, s), missing(102, port),
                               {2402, "stream %d does not belongs to port %d.", s, port},
                               {0, "cannot remove stream %d.", s}});
    if (tarnfdb_delete_stream(si, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, s), {2401, "stream %d already belongs to port.", s},
                               {0, "cannot delete stream %d.", s}});
    // Done before the rate update, so the entry goes away even if that update fails.
    unregister_stream(port, s);
    // The port's shaping rates are brought up to date after the stream is gone. A failed update
    // writes its own answer, so OK is given on true alone.
    if (update_stream_rates(in.out, port))
        answer_ok(in.out);
}

/* set stream <p>/<s> shaping {off | on rate ... | on maxrate ...} */
void cmd_set_stream_shaping(const Invocation &in)
{
    auto id = stream_word(in);
    if (!id)
        return;
    std::optional<Shaping> s;
    // Off sends 0 for the bursts as well, not the defaults of Shaping. It is written out in full
    // for that reason.
    if (in.w(4) == "off")
        s = Shaping{0, 0, 0, 0};
    else if (in.w(4) != "on" || in.n() < 7)
        return print_usage(in.out);
    else if (in.w(5) == "rate")
        s = shaping_rate_form(in);
    else if (in.w(5) == "maxrate")
        s = shaping_maxrate_form(in);
    else
        return print_usage(in.out);
    // Empty here means that one of the two forms has already answered.
    if (!s)
        return;

    uint32_t err = 0;
    if (tarnfdb_set_shaping_in_stream(stream_index(id->port, id->stream), static_cast<uint32_t>(s->minrate),
                                      static_cast<uint32_t>(s->minburst), static_cast<uint32_t>(s->maxrate),
                                      static_cast<uint32_t>(s->maxburst), &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, id->stream),
                               {0, "stream %d/%d cannot set shaping rate.", id->port, id->stream}});
    // The stream's own values were accepted by now; the answer still depends on the update for the
    // whole port.
    if (update_stream_rates(in.out, id->port))
        answer_ok(in.out);
}

/* set stream <p>/<s> priority <pri> */
void cmd_set_stream_priority(const Invocation &in)
{
    auto id = stream_word(in);
    if (!id)
        return;
    // A word that is no number gets the usage text, while a number outside the limits gets answer
    // 218.
    auto pri = read_dec(in.w(4));
    if (!pri)
        return print_usage(in.out);
    /* A negative priority is as far outside 0-7 as 8 is. */
    if (*pri < 0 || *pri >= kPriorityLimit)
        return answer_out_of_range(in.out, 218, *pri);
    uint32_t err = 0;
    int rc = tarnfdb_set_stream_priority(stream_index(id->port, id->stream), *pri, &err);
    answer_stream_setting(in, *id, rc, err, "stream %d/%d cannot set priority.");
}

/* set stream <p>/<s> tosmap <map> */
void cmd_set_stream_tosmap(const Invocation &in)
{
    auto id = stream_word(in);
    if (!id)
        return;
    auto map = read_tosmap(in.w(4));
    if (!map)
        return print_usage(in.out);
    uint32_t err = 0;
    // The two data() pointers lead into map, which lives until the end of this function.
    int rc = tarnfdb_set_stream_tosmap(stream_index(id->port, id->stream), map->given, map->value.data(),
                                       map->mask.data(), &err);
    answer_stream_setting(in, *id, rc, err, "stream %d/%d cannot set tosmap.");
}

} // namespace tarnconfig
