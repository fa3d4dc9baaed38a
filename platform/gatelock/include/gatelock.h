/* libgatelock: SysV read/write semaphores. */
#ifndef GATELOCK_H
#define GATELOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* A semaphore id, or -1 / -2 on failure. */
int sem_open(int key);
int sem_rd_lock(int semid);
int sem_rd_unlock(int semid);
int sem_wt_lock(int semid);
int sem_wt_unlock(int semid);

#ifdef __cplusplus
}
#endif

#endif
