/*
 * Fuzz target for tarnconfig's command words, the outside input of every
 * configuration sentence, against what the command links: the real
 * database, the simulated NP, the link table, the registry and the event
 * socket (it runs in the test sandbox, where all of them are its own).
 *
 * Input: up to eight sentences, one a line, whose words are separated by
 * spaces or NUL bytes; then, after an empty line, control bytes. Each word
 * goes through every word reader, with the number readers checked against
 * the C library's readers and the others against their own contracts. The
 * sentences run one after the other, each as tarnconfig runs it (one
 * database sentence), on a database and an NP made afresh: once as they
 * are, to learn which NP commands they send, and once more with the NP
 * commands that the control bytes pick (pairs: command, how) failing. Every
 * run must print exactly one answer: the usage text, the "no more argument"
 * line, or one well-formed XML response; and leave the database whole.
 */
#include "answer.h"
#include "invocation.h"
#include "parse.h"
#include "npsim.h"
#include "support/capture.h"
#include "tarnfdb.h"
#include "tarnfdb_sentence.h"
#include "tarnfdb_test.h"
#include "words.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::string_view word)
{
    fprintf(stderr, "tarnconfig_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(word.size()), word.data());
    abort();
}

void check(bool ok, const char *what, std::string_view word)
{
    if (!ok)
        fail(what, word);
}

/* ---- number readers against the C library ------------------------------ */

/* A decimal word as strtol reads it, held to the 32-bit range. */
void check_dec(const char *word)
{
    char *end;
    errno = 0;
    long long v = strtoll(word, &end, 10);
    auto r = tarnconfig::read_dec(word);
    check(r.has_value() == (end != word), "read_dec accepts what strtol does not, or the reverse", word);
    if (!r)
        return;
    long long held = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
    check(*r == held, "read_dec differs from strtol", word);
}

/* A hexadecimal word as strtoul reads it on the 32-bit appliance: a magnitude
 * beyond 32 bits is held at its maximum, otherwise a "-" negates it. */
void check_hex(const char *word)
{
    char *end;
    errno = 0;
    unsigned long long v = strtoull(word, &end, 16);
    auto r = tarnconfig::read_hex(word);
    check(r.has_value() == (end != word), "read_hex accepts what strtoul does not, or the reverse", word);
    if (!r)
        return;
    const char *p = word;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    unsigned long long magnitude = negative ? 0 - v : v;
    uint32_t expected;
    if (errno == ERANGE || magnitude > UINT32_MAX)
        expected = UINT32_MAX;
    else
        expected = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                            : static_cast<uint32_t>(magnitude);
    check(*r == expected, "read_hex differs from strtoul", word);
}

/* ---- the other readers against their contracts --------------------------- */

void check_readers(std::string_view w)
{
    using namespace tarnconfig;
    auto stream = read_stream_id(w);
    auto queue = read_queue_id(w);
    if (queue)
        check(stream && stream->port == queue->port && stream->stream == queue->stream,
              "a queue id whose port/stream is no stream id", w);
    if (stream)
        check(read_dec(w) == stream->port, "a stream id whose port is not the word's number", w);

    for (int count = 0; count <= 4; ++count) {
        auto r = read_numbers_then_word(w, count);
        if (!r)
            continue;
        check(count >= 1 && count <= 3, "numbers-then-word accepted a count outside 1-3", w);
        check(!r->word.empty() && r->word.data() > w.data() && r->word.data()[-1] == '/' &&
                  r->word.data() + r->word.size() == w.data() + w.size(),
              "numbers-then-word: the word is not the non-empty rest after a /", w);
        check(read_dec(w) == r->number[0], "numbers-then-word: first number differs", w);
        if (count >= 2)
            check(stream && stream->stream == r->number[1], "numbers-then-word: second number differs", w);
        if (count == 3)
            check(queue && queue->cls == r->number[2], "numbers-then-word: third number differs", w);
    }

    auto colour = read_colour(w);
    auto policing = read_policing_colour(w);
    check(colour ? policing == colour : policing == (w == "discard" ? std::optional<uint8_t>(255) : std::nullopt),
          "policing colours differ from the colours", w);
    auto unit = read_burst_unit(w);
    check(!unit || *unit == 1 || *unit == kBurstKbyte, "a burst unit of neither 1 nor 1000 bytes", w);

    if (auto mac = parse_mac(w)) {
        char text[18];
        snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", (*mac)[0], (*mac)[1], (*mac)[2], (*mac)[3],
                 (*mac)[4], (*mac)[5]);
        check(w.size() == 17 && strncasecmp(text, w.data(), 17) == 0, "a MAC address that does not print back",
              w);
    }
}

/* ---- answers --------------------------------------------------------------- */

/* One XML response, well-formed: tags balanced, text free of markup
 * characters, entity references complete, no control characters other than
 * the tab, line feed and carriage return that XML allows. */
bool well_formed_response(std::string_view s)
{
    std::vector<std::string_view> open;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '<') {
            size_t close = s.find('>', i);
            if (close == std::string_view::npos)
                return false;
            std::string_view tag = s.substr(i + 1, close - i - 1);
            bool end = !tag.empty() && tag[0] == '/';
            if (end)
                tag.remove_prefix(1);
            if (tag.empty() || tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos)
                return false;
            if (end) {
                if (open.empty() || open.back() != tag)
                    return false;
                open.pop_back();
                if (open.empty())
                    return s.substr(close + 1) == "\n"; /* exactly one response */
            } else {
                if (open.empty() && tag != "response")
                    return false;
                open.push_back(tag);
            }
            i = close + 1;
        } else if (c == '&') {
            size_t semi = s.find(';', i);
            if (semi == std::string_view::npos)
                return false;
            std::string_view ref = s.substr(i, semi - i + 1);
            if (ref != "&amp;" && ref != "&lt;" && ref != "&gt;" && ref != "&quot;" && ref != "&apos;")
                return false;
            i = semi + 1;
        } else {
            if (c == '>' || (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') || open.empty())
                return false;
            ++i;
        }
    }
    return false;
}

void check_answer(std::string_view out, std::string_view sentence)
{
    static const std::string usage = tarn::test::capture(tarnconfig::print_usage);
    bool is_usage = out == usage;
    bool too_many = out == "no more argument\n";
    check(is_usage || too_many || well_formed_response(out), "not exactly one well-formed answer", sentence);
}

/* ---- runs ---------------------------------------------------------------------- */

std::string run_sentence(int argc, const char *const *argv)
{
    return tarn::test::capture([&](FILE *out) {
        tarnfdb_begin_sentence();
        tarnconfig::run(argc, argv, out);
        tarnfdb_end_sentence();
    });
}

/* A database and an NP as tarninit leaves them. */
void fresh_system()
{
    int caps[3] = {200, 64, 2048};
    if (npsim_reset() != 0 || tarnfdb_init(caps) != 0)
        fail("the database cannot be made", "");
    npsim_trace_clear();
}

void check_whole(std::string_view sentences)
{
    char msg[256];
    if (tarnfdb_check_integrity(msg, sizeof msg) != 0)
        fail(msg, sentences);
}

/* The name of trace entry i: its first word. */
std::string command_of(uint32_t i)
{
    char text[256];
    if (npsim_trace_get(i, text, sizeof text) != 0)
        return "";
    return std::string(text, strcspn(text, " "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kMaxWords = 64;
    constexpr size_t kMaxSentences = 8;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    size_t blank = input.find("\n\n");
    std::string_view lines = input.substr(0, blank);
    std::string_view control = blank == std::string_view::npos ? std::string_view() : input.substr(blank + 2);

    fuzz::Sentences sentences(lines, "tarnconfig", kMaxSentences, kMaxWords);
    for (size_t k = 0; k < sentences.size(); ++k)
        for (int i = 1; i < sentences.argc(k); ++i) {
            check_dec(sentences.argv(k)[i]);
            check_hex(sentences.argv(k)[i]);
            check_readers(sentences.argv(k)[i]);
        }

    fresh_system();
    for (size_t k = 0; k < sentences.size(); ++k)
        check_answer(run_sentence(sentences.argc(k), sentences.argv(k)), lines);
    check_whole(lines);
    const uint32_t sent = npsim_trace_count();
    if (control.size() < 2 || sent == 0)
        return 0;

    /* Which NP commands fail: the command of trace entry control[i] (of
     * those just sent) fails its next one or two sends, by a failed call or
     * by a bad status as control[i + 1] picks. */
    std::vector<std::string> commands;
    for (uint32_t i = 0; i < sent; ++i)
        commands.push_back(command_of(i));
    fresh_system();
    for (size_t i = 0; i + 1 < control.size(); i += 2) {
        const std::string &name = commands[static_cast<uint8_t>(control[i]) % commands.size()];
        const auto how = static_cast<uint8_t>(control[i + 1]);
        if (!name.empty())
            npsim_fault(name.c_str(), 1 + how % 2, how & 2 ? NPSIM_FAULT_STATUS : NPSIM_FAULT_CALL);
    }
    for (size_t k = 0; k < sentences.size(); ++k)
        check_answer(run_sentence(sentences.argc(k), sentences.argv(k)), lines);
    check_whole(lines);
    return 0;
}
