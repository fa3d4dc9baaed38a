/*
 * libvrrptab: the VRRP runtime table.
 *
 * One SysV shared-memory segment (key 0x56525001, 1328 bytes) holds a 32-byte
 * header and one 324-byte entry for each running VRRP daemon instance,
 * entry n (configuration number 1-4) at offset 32 + (n - 1) * 324. The daemon
 * keeps its state and counters in its entry; the status command reads it;
 * the configuration and notification commands leave requests in the entry's
 * request block. Integers are 32-bit in host order, IPv4 addresses in network
 * order.
 *
 * Locking: the read/write semaphore of libgatelock with key 0x56525010. The
 * library does not open it: every program that links the library defines
 *
 *     int32_t vrrp_semid;
 *
 * and sets it with sem_open(VRRP_SEM_KEY) before the first locking call.
 *
 * Mode words: low two bits 1 = the call takes the lock itself (read lock in
 * open and read, write lock in write and delete) and releases it before it
 * returns, any other value = the caller holds it. In vrrp_shm_open, bits 4-5
 * 0x10 = attach read-only, any other value = read-write. vrrp_shm_init always
 * takes the write lock; its mode 1 records the caller's process id.
 *
 * Pointer results and error codes share one word: a result for which
 * VRRP_SHM_FAILED() holds is the (negative) code, any other is an entry.
 */
#ifndef VRRPTAB_H
#define VRRPTAB_H

#include <stddef.h>
#include <stdint.h>

#define VRRP_SHM_KEY 0x56525001
#define VRRP_SEM_KEY 0x56525010
#define VRRP_SHM_SIZE 1328
#define VRRP_SHM_TOP 32
#define VRRP_SHM_MAX 4
#define VRRP_ENTRY_SIZE 324
#define VRRP_ADDR_MAX 8

/* State record status values. */
#define VRRP_STATE_INIT 1
#define VRRP_STATE_BACKUP 2
#define VRRP_STATE_MASTER 3

/* State record auth_type values. */
#define VRRP_AUTH_PASS 1
#define VRRP_AUTH_AH 2

/* Request bits. */
#define VRRP_REQ_CLEARSTAT 0x1
#define VRRP_REQ_CHANGEPRI 0x2

/* Mode words. */
#define VRRP_MODE_LOCK 0x1      /* the call takes the lock */
#define VRRP_MODE_READONLY 0x10 /* attach read-only */
#define VRRP_MODE_UPDATE 0x22   /* read-write, the caller holds the lock */

#ifdef __cplusplus
#define VRRP_STATIC_ASSERT static_assert
extern "C" {
#else
#define VRRP_STATIC_ASSERT _Static_assert
#endif

/*
 * Header, at offset 0.
 *   0 shmem_key  4 sem_key  8 shmem_size  12 top_addr_offset  16 max_cnt
 *  20 used_cnt  24 reserved[8]
 */
typedef struct vrrp_shm_head {
    int32_t shmem_key;       /* VRRP_SHM_KEY */
    int32_t sem_key;         /* VRRP_SEM_KEY */
    int32_t shmem_size;      /* VRRP_SHM_SIZE */
    int32_t top_addr_offset; /* VRRP_SHM_TOP */
    int32_t max_cnt;         /* VRRP_SHM_MAX */
    int32_t used_cnt;        /* entries taken */
    uint8_t reserved[8];
} vrrp_shm_head_t;
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, shmem_key) == 0, "shmem_key");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, sem_key) == 4, "sem_key");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, shmem_size) == 8, "shmem_size");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, top_addr_offset) == 12, "top_addr_offset");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, max_cnt) == 16, "max_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, used_cnt) == 20, "used_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_head_t, reserved) == 24, "reserved");
VRRP_STATIC_ASSERT(sizeof(vrrp_shm_head_t) == 32, "header size");

/*
 * Request block, at offset 48 of an entry.
 *   0 pending  4 bits  8 priority  12 daemon's own word
 */
typedef struct vrrp_req {
    int32_t pending;   /* a requester sets it to 1 */
    uint32_t bits;     /* VRRP_REQ_* OR-ed in by each requester */
    int32_t priority;  /* new priority of a change-priority request */
    int32_t daemon;    /* the daemon's; requesters write back what they read */
} vrrp_req_t;
VRRP_STATIC_ASSERT(offsetof(vrrp_req_t, pending) == 0, "pending");
VRRP_STATIC_ASSERT(offsetof(vrrp_req_t, bits) == 4, "bits");
VRRP_STATIC_ASSERT(offsetof(vrrp_req_t, priority) == 8, "priority");
VRRP_STATIC_ASSERT(offsetof(vrrp_req_t, daemon) == 12, "daemon");
VRRP_STATIC_ASSERT(sizeof(vrrp_req_t) == 16, "request block size");

/*
 * State record, at offset 64 of an entry; written by the daemon. The two
 * pointer fields hold the low 32 bits of an address of the writer's (0 or a
 * truncated value on a 64-bit host); readers use the fixed offsets instead.
 */
typedef struct vrrp_state {
    int32_t vrid;              /*   0 */
    int32_t priority;          /*   4 current priority */
    int32_t naddr;             /*   8 addresses in the entry's list, 0-8 */
    uint32_t vaddr_ptr;        /*  12 the writer's pointer to its address list */
    int32_t adver_int;         /*  16 advertisement interval, microseconds */
    int32_t preempt;           /*  20 0 = disabled */
    int32_t status;            /*  24 VRRP_STATE_*, other = none */
    int32_t wantstate;         /*  28 state the daemon is heading for */
    int32_t sockfd;            /*  32 the daemon's socket */
    int32_t initf;             /*  36 the daemon's initialisation flag */
    int32_t no_vmac;           /*  40 0 = virtual router MAC in use */
    uint32_t ms_down_timer;    /*  44 */
    uint32_t adver_timer;      /*  48 */
    int32_t auth_type;         /*  52 VRRP_AUTH_*, other = none */
    char auth_data[8];         /*  56 not NUL-terminated at 8 characters */
    uint32_t ipaddr;           /*  64 the interface's primary address */
    uint8_t hwaddr[6];         /*  68 the interface's hardware address */
    uint8_t pad[2];            /*  74 */
    uint32_t ifname_ptr;       /*  76 the writer's pointer to the entry's ifname */
    int32_t state_chg_time;    /*  80 seconds since the epoch */
    uint32_t mas_to_bck_cnt;   /*  84 */
    uint32_t bck_to_mas_cnt;   /*  88 */
    uint32_t adver_pckt_sndcnt; /* 92 */
    uint32_t adver_pckt_rcvcnt; /* 96 */
    uint32_t err_ttl_cnt;      /* 100 */
    uint32_t err_ver_cnt;      /* 104 */
    uint32_t err_plen_cnt;     /* 108 */
    uint32_t err_autyp_cnt;    /* 112 */
    uint32_t err_autpas_cnt;   /* 116 */
    uint32_t err_interval_cnt; /* 120 */
    uint32_t err_sumchk_cnt;   /* 124 */
    uint32_t err_addrlist_cnt; /* 128 */
    uint32_t mast_ipaddr;      /* 132 master's address (in backup) */
    int32_t mast_priority;     /* 136 master's priority (in backup) */
    uint8_t daemon[24];        /* 140 the daemon's own */
} vrrp_state_t;
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, vrid) == 0, "vrid");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, priority) == 4, "priority");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, naddr) == 8, "naddr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, vaddr_ptr) == 12, "vaddr_ptr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, adver_int) == 16, "adver_int");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, preempt) == 20, "preempt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, status) == 24, "status");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, wantstate) == 28, "wantstate");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, sockfd) == 32, "sockfd");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, initf) == 36, "initf");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, no_vmac) == 40, "no_vmac");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, ms_down_timer) == 44, "ms_down_timer");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, adver_timer) == 48, "adver_timer");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, auth_type) == 52, "auth_type");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, auth_data) == 56, "auth_data");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, ipaddr) == 64, "ipaddr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, hwaddr) == 68, "hwaddr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, ifname_ptr) == 76, "ifname_ptr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, state_chg_time) == 80, "state_chg_time");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, mas_to_bck_cnt) == 84, "mas_to_bck_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, bck_to_mas_cnt) == 88, "bck_to_mas_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, adver_pckt_sndcnt) == 92, "adver_pckt_sndcnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, adver_pckt_rcvcnt) == 96, "adver_pckt_rcvcnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_ttl_cnt) == 100, "err_ttl_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_ver_cnt) == 104, "err_ver_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_plen_cnt) == 108, "err_plen_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_autyp_cnt) == 112, "err_autyp_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_autpas_cnt) == 116, "err_autpas_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_interval_cnt) == 120, "err_interval_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_sumchk_cnt) == 124, "err_sumchk_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, err_addrlist_cnt) == 128, "err_addrlist_cnt");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, mast_ipaddr) == 132, "mast_ipaddr");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, mast_priority) == 136, "mast_priority");
VRRP_STATIC_ASSERT(offsetof(vrrp_state_t, daemon) == 140, "daemon");
VRRP_STATIC_ASSERT(sizeof(vrrp_state_t) == 164, "state record size");

/* Address list item: the virtual address, then 8 bytes of the daemon's. */
typedef struct vrrp_vaddr {
    uint32_t addr;
    uint8_t daemon[8];
} vrrp_vaddr_t;
VRRP_STATIC_ASSERT(sizeof(vrrp_vaddr_t) == 12, "address item size");

/*
 * Entry, 324 bytes.
 *   0 config_no  4 used  8 vrrpd_pid  12 vrid  16 ifname[32]  48 request
 *  64 state  228 address list[8]
 */
typedef struct vrrp_shm_entry {
    int32_t config_no;   /* 1-4, 0 in a free entry */
    int32_t used;        /* 1 = taken */
    int32_t vrrpd_pid;   /* owning daemon, 0 = none */
    int32_t vrid;        /* virtual router id the entry was taken for */
    char ifname[32];     /* NUL-terminated */
    vrrp_req_t req;
    vrrp_state_t state;
    vrrp_vaddr_t vaddr[VRRP_ADDR_MAX];
} vrrp_shm_entry_t;
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, config_no) == 0, "config_no");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, used) == 4, "used");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, vrrpd_pid) == 8, "vrrpd_pid");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, vrid) == 12, "entry vrid");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, ifname) == 16, "ifname");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, req) == 48, "request block");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, state) == 64, "state record");
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_entry_t, vaddr) == 228, "address list");
VRRP_STATIC_ASSERT(sizeof(vrrp_shm_entry_t) == VRRP_ENTRY_SIZE, "entry size");

/* The whole segment. */
typedef struct vrrp_shm {
    vrrp_shm_head_t head;
    vrrp_shm_entry_t entry[VRRP_SHM_MAX];
} vrrp_shm_t;
VRRP_STATIC_ASSERT(offsetof(vrrp_shm_t, entry) == VRRP_SHM_TOP, "first entry");
VRRP_STATIC_ASSERT(sizeof(vrrp_shm_t) == VRRP_SHM_SIZE, "segment size");

/* Is this pointer result an error code (-1 to -16)? */
#define VRRP_SHM_FAILED(p) ((intptr_t)(p) < 0 && (intptr_t)(p) >= -16)
/* The error code of a failed pointer result. */
#define VRRP_SHM_CODE(p) ((int)(intptr_t)(p))

/* Defined by the program (see above). */
extern int32_t vrrp_semid;
/* The segment id of the last get and the address of the last attach. */
extern int32_t vrrp_shmid;
extern void *vrrp_shmaddr;

/* Takes entry config_no (0 = the first free one) for a daemon. -1 no segment,
   -2 cannot attach, -3 lock, -4 unlock, -5 table full, -6 owned by a live
   process. */
vrrp_shm_entry_t *vrrp_shm_init(int config_no, const char *ifname, int vrid, int mode);
/* Finds entry config_no, or with 0 the first with this ifname and vrid. -1 no
   segment, -2 cannot attach, -3 lock, -4 unlock, -5 neither number nor name,
   -6 no such entry. */
vrrp_shm_entry_t *vrrp_shm_open(int config_no, const char *ifname, int vrid, int mode);
/* Attaches the whole segment read-only. -1 no segment, -2 cannot attach. */
vrrp_shm_t *vrrp_shm_allopen(void);
/* Detaches the last attach: 0, or -1. */
int vrrp_shm_close(void);
/* Frees the entry and detaches: 0, or -1. */
int vrrp_shm_delete(vrrp_shm_entry_t *entry, int mode);
/* Copies the entry: 0, -1 lock, -2 not an entry, -3 unlock. */
int vrrp_shm_read(const vrrp_shm_entry_t *entry, vrrp_shm_entry_t *dst, int mode);
/* Copies the attached segment under the read lock: 0, -1 lock, -2 nothing
   attached, -3 unlock. */
int vrrp_shm_allread(vrrp_shm_t *dst);
/* Stores a request block and/or a state record, and with the record naddr
   items of its address list; sets the record's two pointer fields to the
   entry's list and ifname. 0, -1 lock, -2 not an entry, -3 unlock. The
   address list is the one the record's pointer field points to, which only a
   32-bit process can express: elsewhere this form leaves the entry's list as
   it is, and a writer uses vrrp_shm_write2. */
int vrrp_shm_write(const vrrp_req_t *req, const vrrp_state_t *state,
                   vrrp_shm_entry_t *entry, int mode);
/* The same with the address list given apart (null: the list is left as it
   is). */
int vrrp_shm_write2(const vrrp_req_t *req, const vrrp_state_t *state,
                    const vrrp_vaddr_t *vaddrs, vrrp_shm_entry_t *entry, int mode);
/* 1 = read lock, other = write lock. */
int vrrp_shm_lock(int mode);
int vrrp_shm_unlock(int mode);

/*
 * Leaves a request in entry config_no: pending 1, bits OR `bit`, the priority
 * word set to `priority` for VRRP_REQ_CHANGEPRI, else kept. With mode 1 the
 * call takes the write lock, otherwise the caller holds it. Results: 0
 * posted, 1 the entry is free or cannot be found or read, -1 no table,
 * -3 lock failed, -4 unlock failed.
 */
int vrrp_shm_request(int config_no, uint32_t bit, int32_t priority, int mode);

#ifdef __cplusplus
}
#endif

#endif
