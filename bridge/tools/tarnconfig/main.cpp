/*
 * tarnconfig: performs one bridge configuration change given as a command
 * sentence in its arguments and prints the answer. The exit status is 0
 * whatever happened; the answer carries the outcome.
 *
 * The whole sentence is one database sentence: killed anywhere inside it,
 * the command leaves the database as it was before, never a port with part
 * of its reserved entries. The answer is flushed after the sentence ends:
 * the few lines a changing command answers leave the process only once its
 * changes stand.
 */
#include "invocation.h"
#include "tarnfdb_sentence.h"

#include <cstdio>

int main(int argc, char **argv)
{
    tarnfdb_begin_sentence();
    tarnconfig::run(argc, argv, stdout);
    tarnfdb_end_sentence();
    fflush(stdout);
    return 0;
}
