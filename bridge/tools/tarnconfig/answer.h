/*
 * The answers of tarnconfig. Every answer a handler gives goes through one of
 * these functions; they escape whatever outside text enters the XML, so no
 * handler writes XML itself.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tarnconfig {

/* Longest VLAN name the database accepts. */
constexpr size_t kVlanNameMax = 30;

/*
 * Room for one formatted message: the longest message format of the command
 * (under 100 characters) with the longest VLAN name and three numbers, with a
 * wide margin. Longer text is cut at this size, never written past it.
 */
constexpr size_t kMessageMax = 256;
static_assert(kMessageMax >= 100 + kVlanNameMax + 3 * 12 + 1);

void answer_ok(FILE *out);

/* The NG answer with `message` as errmsg. */
void answer_ng(FILE *out, int code, std::string_view message);

/* The NG answer with a printf-formatted message. */
void answer_ngf(FILE *out, int code, const char *format, ...) __attribute__((format(printf, 3, 4)));

/*
 * Missing-object answer (codes 101-110): the object word, then " <number>"
 * when `name` is null, else " <name>" for a name that begins with a decimal
 * digit and " \"<name>\"" otherwise, then " does not exist.".
 */
void answer_not_exist(FILE *out, int code, const char *name, long number);

/* Out-of-range answer (codes 201-218) for `value`. */
void answer_out_of_range(FILE *out, int code, int64_t value);

/* Invalid-word answer (codes 301-321); other codes show the word itself. */
void answer_invalid(FILE *out, int code, std::string_view word);

/* The single line for a sentence with more words than its command takes. */
void no_more_argument(FILE *out);

/* The usage text, printed for every grammar error. */
void print_usage(FILE *out);

} // namespace tarnconfig
