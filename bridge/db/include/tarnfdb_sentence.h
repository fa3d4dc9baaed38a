/*
 * Sentences: a run of library operations that stands or falls as one.
 *
 * A command that makes several changes (a port and its reserved forwarding
 * entries, a stream and its binding to a port) opens a sentence around them.
 * Inside it the critical sections, once an operation has entered them, stay
 * held until the sentence ends, and the undo journal keeps every change of
 * the sentence: a process killed anywhere inside it leaves the database, for
 * the next process that enters a section, exactly as it was before the
 * sentence began. Ending the sentence makes its changes stand.
 *
 * Every other process waits while a sentence holds the sections, so a
 * sentence holds one command's operations and nothing that waits for another
 * process. A sentence belongs to the process that began it. Beginning one
 * while one is open, or ending none, does nothing.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void tarnfdb_begin_sentence(void);
void tarnfdb_end_sentence(void);

#ifdef __cplusplus
}
#endif
