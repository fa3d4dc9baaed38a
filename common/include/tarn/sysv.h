/*
 * SysV shared memory and semaphores: the one way every store of the system
 * creates, opens and attaches them.
 *
 * Any local user may create an object under one of the system's keys before
 * the system does. So an object is created only with IPC_EXCL, with the
 * store's mode less write access for others, and an object that exists
 * already is taken only when IPC_STAT shows it owned and created by the
 * caller's effective user (root on the appliance), not writable by others,
 * and of the size the store needs. Anything else is foreign: opening it
 * fails (errno EACCES) and the system log gets a line naming the key; only
 * an initialising call (Foreign::replace: tarninit, the stores' create
 * operations) removes it and creates the object afresh. A foreign semaphore
 * is never waited on, as its set is never opened.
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

/* What a create call does with an object of the key that is not the
 * caller's own (or is too small): refuse it, or remove it and create the
 * object afresh (initialising commands only). */
enum class Foreign { refuse, replace };

/* A segment id and whether this call created the segment. */
struct Segment {
    int id = -1;
    bool created = false;
};

/* Opens the segment of `key`, creating it with `size` bytes and `mode`
 * (never writable by others) when missing: zero-filled, `created` set. An
 * existing segment is taken when it is trusted (see above) and holds at
 * least `size` bytes; otherwise id -1 (errno EACCES for a foreign one,
 * EINVAL for one that is too small), or with Foreign::replace it is
 * removed and made anew. */
Segment create_or_open(key_t key, std::size_t size, int mode, Foreign foreign = Foreign::refuse);

/* The id of the existing segment of `key` when it is trusted and holds at
 * least `size` bytes; -1 otherwise (errno ENOENT when there is none,
 * EACCES when it is foreign, EINVAL when it is smaller). */
int open_existing(key_t key, std::size_t size);

/* Attaches segment `id` for reading and writing (read only with
 * `read_only`) when it is trusted and holds at least `size` bytes; null
 * otherwise. */
void *attach(int id, std::size_t size, bool read_only = false);

/* Opens the existing segment of `key` and attaches it, with the checks of
 * both; null on failure. */
void *attach_existing(key_t key, std::size_t size);

/* Detaches what attach() gave; 0, or -1. */
int detach(const void *at);

/* Removes the segment of `key` when there is one: 0, or -1 (errno ENOENT
 * when there is none). */
int remove_segment(key_t key);

/* A semaphore set id and whether this call created the set. */
struct SemSet {
    int id = -1;
    bool created = false;
};

/* Opens the set of `nsems` semaphores with `key`, creating it with `mode`
 * (never alterable by others) when missing, all values 0. An existing set
 * is taken when it is trusted and has at least `nsems` semaphores;
 * otherwise id -1 (errno EACCES for a foreign set, EINVAL for fewer
 * semaphores), or with Foreign::replace it is removed and made anew. */
SemSet create_or_open_semset(key_t key, int nsems, int mode, Foreign foreign = Foreign::refuse);

/* create_or_open_semset(key, nsems, mode).id: the id, or -1. */
int open_semset(key_t key, int nsems, int mode);

/* The id of the existing set of `key` when it is trusted and has at least
 * `nsems` semaphores; -1 otherwise (errno as open_existing). Never creates:
 * for callers to whom a set made here would be wrong (a lock that starts
 * taken). */
int open_existing_semset(key_t key, int nsems);

/* Whether an existing segment or set is the caller's own: owner and
 * creator the caller's effective user, no write or alter access for
 * others, and at least `size` bytes (semaphores). Errno EACCES or EINVAL
 * when not; no log line. */
bool trusted_segment(int id, std::size_t size);
bool trusted_semset(int id, int nsems);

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
