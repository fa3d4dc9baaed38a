/* Queue commands and the drop profiles of a stream class. */
#include "answer.h"
#include "eventpost.h"
#include "fail_rows.h"
#include "handlers.h"
#include "qos_cmds.h"
#include "qos_words.h"
#include "side_parties.h"
#include "tarnfdb.h"

namespace tarnconfig {

namespace {

/* Event codes of libev_Queue_Status. */
constexpr int kEventQueueCreated = 1, kEventQueueDeleted = 2;
/* What every new queue gets. */
constexpr uint32_t kNewQueueUnits = 256, kNewQueueLength = 16384;
// Must equal the value that create stream stores for the word wfq, because create queue compares
// the stream's stored qos_type with it to choose a weight.
constexpr int kWfq = 1;

/* `<port>/<stream>/<class>` or `<port>/<stream>/-` (every class). */
struct QueueTarget {
    int32_t port, stream;
    // Both ends are included. A single class has first equal to last, so the loops over a target
    // run once.
    int32_t first, last; /* classes, in order */
    // Set for `-`. The loops then pass over a class that is already in the wanted state instead of
    // ending with an error.
    bool all;
};

/* w[2] as a queue target with its ranges, then the word count; nullopt
 * after an answer. */
std::optional<QueueTarget> queue_target(const Invocation &in)
{
    // The third part is kept as text because it may be `-`, which is not a number.
    auto id = read_numbers_then_word(in.w(2), 2);
    if (!id) {
        print_usage(in.out);
        return std::nullopt;
    }
    QueueTarget t{id->number[0], id->number[1], kClassMin, kClassMax, true};
    if (id->word != "-") {
        auto cls = read_dec(id->word);
        if (!cls) {
            print_usage(in.out);
            return std::nullopt;
        }
        // For 1/3/5 first and last both become 5; for 1/3/- they keep the full span set above.
        t = QueueTarget{id->number[0], id->number[1], *cls, *cls, false};
    }
    // Checking t.first is enough for the whole span: it is either the typed class or kClassMin.
    // Callers compute stream and queue indexes from these numbers without checking them again.
    if (!queue_in_range(in.out, t.port, t.stream, t.first))
        return std::nullopt;
    // Extra words are looked at after the ranges, so a sentence with both faults gets the range
    // answer.
    if (in.too_many()) {
        no_more_argument(in.out);
        return std::nullopt;
    }
    return t;
}

/* Thresholds or drop values: `a` sets both, `a-b` the two. */
std::optional<NumberRange> pair_word(std::string_view word) { return read_number_range(word); }

/* The four RED values of a drop profile. */
struct Red {
    // The order is minimum pair, then maximum pair, as tarnfdb_set_red_in_stream takes them. Both
    // commands type their values in another order and have to rearrange them.
    int min_thresh, min_drop, max_thresh, max_drop;
};
// Tail drop is written as a profile too, so both drop types end in the same library call.
constexpr Red kTailDrop{100, 0, 0, 0};

// Sets one colour of one class and gives the final answer, OK or failure. The caller must have
// checked the ranges and must not answer again.
void set_red(const Invocation &in, int32_t port, int32_t stream, int32_t cls, int colour, const Red &r)
{
    uint32_t err = 0;
    if (tarnfdb_set_red_in_stream(stream_index(port, stream), cls, colour, r.min_thresh, r.min_drop, r.max_thresh,
                                  r.max_drop, &err) != 0)
        return answer_failure(in.out, err, {missing(106, stream), {0, "stream %d cannot set red.", stream}});
    answer_ok(in.out);
}

} // namespace

/* create queue <p>/<s>/<c> | <p>/<s>/- */
void cmd_create_queue(const Invocation &in)
{
    // An empty result means the answer has been written, so the command just returns.
    auto t = queue_target(in);
    if (!t)
        return;
    const int si = stream_index(t->port, t->stream);
    uint32_t err = 0;
    tarnfdb_streaminfo_t info;
    // Adding a queue needs the stream's QoS type. Reading it before the loop also ends the command
    // before a queue is created if the stream cannot be read.
    if (tarnfdb_get_stream_info(si, &info, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, t->stream), {0, "cannot get stream %d/%d info.", t->port, t->stream}});
    const int type = static_cast<int>(info.qos_type);

    // The loop stops at the first error that is not skipped, and earlier work is kept: with `-`, a
    // failure at class 3 leaves the queues made for classes 0 to 2 in place.
    for (int c = t->first; c <= t->last; ++c) {
        const int qi = queue_index(t->port, t->stream, c);
        if (tarnfdb_create_queue(qi, kNewQueueUnits, kNewQueueLength, &err) != 0) {
            // With `-` an existing queue is passed over: it is not added, reported or registered
            // again. With a single class the same error is answered with 2301.
            if (t->all && err == TARNFDB_E_QUEUE_EXISTS)
                continue;
            return answer_failure(in.out, err,
                                  {{2301, "queue %d/%d/%d already exists.", t->port, t->stream, c},
                                   {2302, "maximum number of queues."},
                                   {2303, "not enough frame buffers to create queue."},
                                   {0, "cannot create queue. %d/%d/%d.", t->port, t->stream, c}});
        }
        /* The new queue's priority is its class; a WFQ stream gives it weight 1.
         * A queue that cannot be added stays created. */
        if (tarnfdb_add_queue_to_stream(qi, si, c, type, c, type == kWfq ? 1 : 0, &err) != 0)
            return answer_failure(in.out, err,
                                  {missing(106, t->stream), missing(107, c),
                                   {2351, "queue %d already belongs to stream.", c},
                                   {0, "cannot add queue %d.", c}});
        // Event and registry entry follow once both library calls have succeeded, so a queue that
        // could not join the stream is not announced.
        libev_Queue_Status(0, t->port, t->stream, c, kEventQueueCreated);
        register_queue(t->port, t->stream, c);
    }
    // One OK covers the whole span, also when `-` found every queue already there.
    answer_ok(in.out);
}

/* delete queue <p>/<s>/<c> | <p>/<s>/- */
void cmd_delete_queue(const Invocation &in)
{
    auto t = queue_target(in);
    if (!t)
        return;
    const int si = stream_index(t->port, t->stream);
    for (int c = t->first; c <= t->last; ++c) {
        const int qi = queue_index(t->port, t->stream, c);
        uint32_t err = 0;
        // A queue leaves its stream before it is deleted, the reverse of the order in create
        // queue.
        if (tarnfdb_rem_queue_from_stream(qi, si, c, &err) != 0) {
            // With `-` a class without a stream, queue or membership has nothing to remove. The
            // loop goes on to the next class without calling tarnfdb_delete_queue for this one.
            if (t->all && (err == TARNFDB_E_NO_STREAM || err == TARNFDB_E_NO_QUEUE ||
                           err == TARNFDB_E_QUEUE_NOT_IN_STREAM))
                continue;
            // The missing-object errors were skipped just above for `-`, so the general message is
            // the one row needed here.
            if (t->all)
                return answer_failure(in.out, err, {{0, "cannot remove queue %d/%d/%d.", t->port, t->stream, c}});
            return answer_failure(in.out, err,
                                  {missing(106, t->stream), missing(107, c),
                                   {2352, "queue %d/%d/%d does not belong to stream.", t->port, t->stream, c},
                                   {0, "cannot remove queue %d/%d/%d.", t->port, t->stream, c}});
        }
        if (tarnfdb_delete_queue(qi, &err) != 0) {
            if (t->all && err == TARNFDB_E_NO_QUEUE)
                continue;
            return answer_failure(in.out, err,
                                  {missing(107, c), {0, "cannot delete queue. %d/%d/%d.", t->port, t->stream, c}});
        }
        libev_Queue_Status(0, t->port, t->stream, c, kEventQueueDeleted);
        // The registry name is built from the same three numbers as in create queue, so the entry
        // is found again.
        unregister_queue(t->port, t->stream, c);
    }
    answer_ok(in.out);
}

/* set queue <p>/<s>/<c> pri <pri> [ratio <ratio>] */
void cmd_set_queue_pri(const Invocation &in)
{
    auto id = queue_word(in);
    if (!id)
        return;
    auto pri = read_dec(in.w(4));
    if (!pri)
        return print_usage(in.out);
    // Leaving out the ratio sends 1, the weight create queue gives in a WFQ stream. It does not
    // mean that the present ratio is kept.
    int32_t ratio = 1;
    // Counting from w(0), the ratio sentence has seven words, with the number in w(6).
    if (in.n() >= 7) {
        auto r = read_dec(in.w(6));
        if (in.w(5) != "ratio" || !r)
            return print_usage(in.out);
        ratio = *r;
    }
    // Five words are a sentence without ratio and seven one with it. Six, a keyword without its
    // number, gets the extra-word answer, as do more than seven.
    if (in.n() == 6 || in.n() > 7)
        return no_more_argument(in.out);
    uint32_t err = 0;
    if (tarnfdb_set_queue_qos(queue_index(id->port, id->stream, id->cls), stream_index(id->port, id->stream), *pri,
                              ratio, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(106, id->stream), missing(107, id->cls),
                               {0, "queue %d/%d cannot set QoS.", id->stream, id->cls}});
    answer_ok(in.out);
}

/* set queue <p>/<s>/<c> queue_length <bytes> */
void cmd_set_queue_length(const Invocation &in)
{
    auto id = queue_word(in);
    if (!id)
        return;
    auto typed = read_dec(in.w(4));
    if (!typed)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    // queue_size gives the units, the length and whether they fit. The range answer shows the
    // computed length, not the typed number.
    const QueueSize size = queue_size(*typed);
    if (!size.fits)
        return answer_out_of_range(in.out, 210, size.length);
    uint32_t err = 0;
    if (tarnfdb_set_queue_size(queue_index(id->port, id->stream, id->cls), stream_index(id->port, id->stream),
                               id->cls, size.units, static_cast<uint32_t>(size.length), &err) != 0)
        return answer_failure(in.out, err,
                              {missing(107, id->cls), missing(106, id->stream),
                               {2303, "not enough frame buffers to change queue size."},
                               {0, "queue %d/%d cannot set size.", id->stream, id->cls}});
    answer_ok(in.out);
}

/* set queue <p>/<s>/<c> color <colour> drop_type {taildrop | wred thresh <a[-b]> drop <a[-b]>} */
void cmd_set_queue_color(const Invocation &in)
{
    auto id = queue_word(in);
    if (!id)
        return;
    auto colour = read_colour(in.w(4));
    if (!colour || in.w(5) != "drop_type")
        return print_usage(in.out);
    // Taildrop needs no values, so the branches below just fill in wred or refuse an unknown word.
    Red red = kTailDrop;
    if (in.w(6) == "wred") {
        auto thresh = pair_word(in.w(8));
        auto drop = pair_word(in.w(10));
        // The wred form reaches up to w(10), which takes eleven words. A missing keyword and an
        // unreadable pair both end in the usage text.
        if (in.n() < 11 || in.w(7) != "thresh" || in.w(9) != "drop" || !thresh || !drop)
            return print_usage(in.out);
        // The pairs are typed by kind but stored by end: `thresh 20-80 drop 5-50` becomes Red{20,
        // 5, 80, 50}, and `thresh 40` puts 40 at both ends.
        red = Red{thresh->first, drop->first, thresh->last, drop->last};
    } else if (in.w(6) != "taildrop") {
        return print_usage(in.out);
    }
    set_red(in, id->port, id->stream, id->cls, *colour, red);
}

/* set color <p>/<s>/<c>/<colour> drop_type {taildrop |
 *     wred min_thresh <n> max_thresh <n> min_drop <n> max_drop <n>} */
void cmd_set_color(const Invocation &in)
{
    // The identifier has four parts here: three numbers, then the colour, which stays text until
    // read_colour takes it.
    auto id = read_numbers_then_word(in.w(2), 3);
    // Without an identifier there is no word to read, so the colour is left empty and the test
    // below refuses both cases together.
    auto colour = id ? read_colour(id->word) : std::nullopt;
    if (!id || !colour || in.w(3) != "drop_type")
        return print_usage(in.out);
    Red red = kTailDrop;
    if (in.w(4) == "taildrop") {
        if (in.n() > 5)
            return no_more_argument(in.out);
    } else if (in.w(4) == "wred") {
        // The keywords must come in this order. Each one is followed by its number, from w(5) up
        // to w(12), so the full sentence has thirteen words.
        const char *const keywords[] = {"min_thresh", "max_thresh", "min_drop", "max_drop"};
        int value[4] = {};
        if (in.n() < 13)
            return print_usage(in.out);
        for (int k = 0; k < 4; ++k) {
            // For k = 2 the keyword min_drop is w(9) and its number w(10).
            auto v = read_dec(in.w(6 + 2 * k));
            if (in.w(5 + 2 * k) != keywords[k] || !v)
                return print_usage(in.out);
            value[k] = *v;
        }
        if (in.n() > 13)
            return no_more_argument(in.out);
        // Typed are both thresholds, then both drops, hence the indexes 0, 2, 1, 3: the numbers 20
        // 80 5 50 become Red{20, 5, 80, 50}.
        red = Red{value[0], value[2], value[1], value[3]};
    } else {
        return print_usage(in.out);
    }
    // This form does not use queue_word, so the ranges are checked here, after the syntax and
    // before the index is computed in set_red.
    if (!queue_in_range(in.out, id->number[0], id->number[1], id->number[2]))
        return;
    set_red(in, id->number[0], id->number[1], id->number[2], *colour, red);
}

} // namespace tarnconfig
