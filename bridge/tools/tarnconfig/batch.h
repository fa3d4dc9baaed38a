/*
 * The batch form of tarnconfig: `tarnconfig -f FILE` (`-f -`: standard
 * input) runs the sentences of a file, one a line, in order, each answered
 * exactly as a run of its own would answer it.
 */
#pragma once

#include <cstddef>
#include <cstdio>

namespace tarnconfig {

/* Longest line of a batch, in bytes without its newline. */
constexpr size_t kBatchLineMax = 4096;

/* Runs every sentence of `path` ("-": standard input). Blank lines and lines
 * whose first word starts with '#' are left out; the words of a line are
 * separated by spaces and tabs. Each sentence is a database sentence of its
 * own and its answer is written to `out` and flushed once the sentence has
 * ended, so a process killed anywhere leaves the database as after the last
 * whole sentence. A file that cannot be opened or read, a line longer than
 * kBatchLineMax or one holding a NUL byte stops the batch there with a
 * message on `err`, after the answers of the sentences before it. Answers
 * the exit status: 0 when every line was read, 1 otherwise. `program` is
 * the program name the sentences' runs see. */
int run_batch(const char *path, const char *program, FILE *out, FILE *err);

} // namespace tarnconfig
