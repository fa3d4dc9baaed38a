/*
 * libgatelock: SysV read/write semaphores.
 *
 * sem_open(key) gives the id of the lock set with that key, creating it when
 * missing; a set under the key that is not the caller's own (another user
 * made it, or others may alter it) is refused (tarn/sysv.h). Readers share the lock, a writer holds it alone. Every lock is
 * taken with SEM_UNDO: when a holder dies, the kernel releases what it held.
 * Readers are not held back by a waiting writer, so a steady stream of
 * readers can delay a writer.
 *
 * The name sem_open is also glibc's POSIX semaphore call, and sanitizer
 * runtimes intercept that name. So that a call always reaches this library,
 * this header binds sem_open(int) to the library's second name for the same
 * operation, gatelock_sem_open:
 * - In C++ the declaration is an overload of glibc's, so the header may meet
 *   <semaphore.h> (which test frameworks include).
 * - A C file must not include <semaphore.h> together with this header.
 * - The library's own sem_open carries the symbol version GATELOCK_1, so a
 *   caller that declares sem_open itself and links libgatelock still binds
 *   to it, never to glibc's, whatever the order in which the libraries are
 *   loaded (but a sanitizer runtime's interceptor would take such a call).
 */
#pragma once

/* A semaphore id, or -1 when the set cannot be had (-2, a failed
   initialisation, does not occur: a new set is free as Linux creates it). */
#if defined(GATELOCK_BUILD)
extern "C" int sem_open(int key);
#else
int sem_open(int key) __asm__("gatelock_sem_open");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* sem_open for the create operations of the stores the lock guards: a set
   that another user made first under the key, which sem_open refuses (and
   never waits on), is removed and made afresh. The id, or -1. */
int gatelock_sem_create(int key);

/* Each answers 0, or a negative value on failure (bad id, removed set, an
   unlock of a lock not held). */
int sem_rd_lock(int semid);
int sem_rd_unlock(int semid);
int sem_wt_lock(int semid);
int sem_wt_unlock(int semid);

/* Non-blocking forms: 0 when the lock was taken, 1 when it is busy, a
   negative value on failure. */
int sem_rd_trylock(int semid);
int sem_wt_trylock(int semid);

#ifdef __cplusplus
}
#endif
