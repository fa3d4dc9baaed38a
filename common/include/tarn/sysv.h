/*
 * SysV shared memory and semaphores for the stand-ins of the platform.
 *
 * Segments: a segment is opened by key and attached only when it holds at
 * least the bytes its user lays out, so a segment left by an older layout is
 * never read past its end.
 *
 * Semaphores: every semaphore of a set is free at 0, and a lock is taken
 * with SEM_UNDO, so the kernel gives back what a process held when it dies.
 * Linux creates a set with all its values at 0, so a new set is ready as
 * created: there is no initialisation step that a second process could
 * overtake (a SETALL after semget could wipe a lock taken in between).
 */
#pragma once

#include <cstddef>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/types.h>

namespace tarn::sysv {

/* A segment id and whether this call created the segment. */
struct Segment {
    int id = -1;
    bool created = false;
};

/* Opens the segment of `key`, creating it with `size` bytes and `mode` when
 * missing (zero-filled, `created` set). An existing segment smaller than
 * `size` is refused: id -1 with errno EINVAL. */
Segment create_or_open(key_t key, std::size_t size, int mode);

/* The id of the existing segment of `key` when it holds at least `size`
 * bytes; -1 otherwise (errno ENOENT when there is none, EINVAL when it is
 * smaller). */
int open_existing(key_t key, std::size_t size);

/* Attaches segment `id` for reading and writing when it holds at least
 * `size` bytes; null otherwise. */
void *attach(int id, std::size_t size);

/* Opens the existing segment of `key` and attaches it, with the size check
 * of both; null on failure. */
void *attach_existing(key_t key, std::size_t size);

/* Detaches what attach() gave; 0, or -1. */
int detach(const void *at);

/* Opens the set of `nsems` semaphores with `key`, creating it with `mode`
 * when missing. The id, or -1 (among others when a set with the key exists
 * with fewer semaphores). */
int open_semset(key_t key, int nsems, int mode);

/* Runs the operations atomically, again after an interrupting signal.
 * 0, or -1 with errno set (EAGAIN for a refused IPC_NOWAIT step). */
int semop_retry(int id, struct sembuf *ops, std::size_t n);

/* Takes semaphore `num` of set `semid` as a lock: waits until it is 0, then
 * raises it to 1, in one step with SEM_UNDO. false when the set is bad or
 * was removed. */
bool take(int semid, unsigned short num);

/* Gives back what take() took, without waiting. */
void give(int semid, unsigned short num);

/* Holds semaphore `num` of set `semid` as a lock while it lives: take() in
 * the constructor, give() in the destructor. held() is false when the lock
 * could not be taken (bad or removed set); nothing must then be touched. */
class SemGuard {
public:
    SemGuard(int semid, unsigned short num = 0);
    ~SemGuard();
    SemGuard(const SemGuard &) = delete;
    SemGuard &operator=(const SemGuard &) = delete;
    bool held() const { return held_; }

private:
    int semid_;
    unsigned short num_;
    bool held_;
};

} // namespace tarn::sysv
