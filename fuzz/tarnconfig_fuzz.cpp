/*
 * libFuzzer target for tarnconfig's command words, the outside input of every
 * configuration sentence.
 *
 * Input: a sentence whose words are separated by spaces or NUL bytes,
 * optionally followed by a newline and control bytes. Each word goes through
 * every word reader, with the number readers checked against the C library's
 * readers and the others against their own contracts. Then the sentence is
 * dispatched twice through tarnconfig's real command table and handlers,
 * linked against the stand-ins of the database and the side parties that the
 * handler tests use: once with every call succeeding, to learn which calls the
 * sentence makes, and once with the calls that the control bytes pick (pairs:
 * call, code) failing with the codes they pick. Every run must print exactly
 * one answer: the usage text, the "no more argument" line, or one well-formed
 * XML response.
 */
#include "answer.h"
#include "fakes.h"
#include "invocation.h"
#include "parse.h"
#include "support/capture.h"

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

/* ---- dispatch ---------------------------------------------------------------- */

/* Codes the stand-ins fail with: every code of the database, none, and some
 * that no call gives. */
constexpr uint32_t kCodes[] = {
    1,    102,  103,  105,  106,  107,  108,  109,  110,  201,  206,  1201, 1202,
    1203, 1204, 1205, 1301, 1302, 1303, 1304, 1701, 2001, 2002, 2101, 2102, 2201,
    2203, 0,    101,  104,  218,  301,  321,  999,  9999, 1u << 31,   0xffffffffu,
};

std::string run_sentence(const std::vector<const char *> &argv)
{
    return tarn::test::capture([&](FILE *out) { tarnconfig::run(static_cast<int>(argv.size()), argv.data(), out); });
}

/* The operation name of a logged call, "tarnfdb_create_port(5,1,1)". */
std::string operation_of(const std::string &call)
{
    return call.substr(0, call.find('('));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kMaxWords = 64;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    size_t newline = input.find('\n');
    std::string_view sentence = input.substr(0, newline);
    std::string_view control = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    /* Words in one buffer, each ending in a NUL as in argv. */
    std::string text(sentence);
    for (char &c : text)
        if (c == ' ')
            c = '\0';
    std::vector<const char *> argv{"tarnconfig"};
    for (size_t start = 0; start <= text.size() && argv.size() <= kMaxWords;) {
        argv.push_back(text.c_str() + start);
        size_t end = text.find('\0', start);
        start = (end == std::string::npos ? text.size() : end) + 1;
    }
    if (sentence.empty())
        argv.pop_back(); /* no words at all */

    for (size_t i = 1; i < argv.size(); ++i) {
        check_dec(argv[i]);
        check_hex(argv[i]);
        check_readers(argv[i]);
    }

    fakes::reset();
    check_answer(run_sentence(argv), sentence);
    if (control.size() < 2 || fakes::calls.empty())
        return 0;

    /* Which calls fail: call number control[i] (of those just made) with code
     * control[i + 1]; its operation fails at the same occurrence. */
    std::vector<std::string> calls = fakes::calls;
    fakes::reset();
    for (size_t i = 0; i + 1 < control.size(); i += 2) {
        size_t pick = static_cast<uint8_t>(control[i]) % calls.size();
        std::string op = operation_of(calls[pick]);
        int nth = 0;
        for (size_t k = 0; k < pick; ++k)
            nth += operation_of(calls[k]) == op;
        uint32_t code = kCodes[static_cast<uint8_t>(control[i + 1]) % std::size(kCodes)];
        fakes::failures.push_back({op, nth, code});
    }
    check_answer(run_sentence(argv), sentence);
    return 0;
}
