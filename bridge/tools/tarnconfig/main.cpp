/*
 * tarnconfig: performs one bridge configuration change given as a command
 * sentence in its arguments and prints the answer. The exit status is 0
 * whatever happened; the answer carries the outcome. `tarnconfig -f FILE`
 * runs the sentences of a file, one a line, as the boot replays a saved
 * configuration (batch.h).
 *
 * The whole sentence is one database sentence: killed anywhere inside it,
 * the command leaves the database as it was before, never a port with part
 * of its reserved entries. The answer is flushed after the sentence ends:
 * the few lines a changing command answers leave the process only once its
 * changes stand.
 */
#include "batch.h"
#include "invocation.h"
#include "tarnfdb_sentence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Room for every answer of a changing command; only the usage text and
 * answers that quote a long word leave in several writes. */
constexpr size_t kAnswerBuffer = 2048;

} // namespace

int main(int argc, char **argv)
{
    /* Standard output would take its buffer at the first answer, at the top
     * of the heap and onto a page of its own; taken first, it shares the page
     * the start-up left. */
    if (char *buffer = static_cast<char *>(malloc(kAnswerBuffer)))
        setvbuf(stdout, buffer, _IOFBF, kAnswerBuffer);
    if (argc == 3 && strcmp(argv[1], "-f") == 0)
        return tarnconfig::run_batch(argv[2], argv[0], stdout, stderr);
    tarnfdb_begin_sentence();
    tarnconfig::run(argc, argv, stdout);
    tarnfdb_end_sentence();
    fflush(stdout);
    return 0;
}
