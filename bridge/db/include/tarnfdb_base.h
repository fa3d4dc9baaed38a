/*
 * libtarnfdb: the types every part of the library's interface shares, the
 * descriptor, the rope buffer of the listings and their cursors. tarnfdb.h
 * and the families' headers (tarnfdb_vlan.h, tarnfdb_classify.h) include
 * it; a program includes tarnfdb.h.
 */
#ifndef TARNFDB_BASE_H
#define TARNFDB_BASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- descriptor, rope buffer, cursors -------------------------------- */

/* A process's handle on the database (opaque). */
typedef struct tarnfdb_desc tarnfdb_desc_t;

/*
 * The result buffer of every get-all listing: this header followed by
 * `capacity` elements of `elem_size` bytes. The header is 20 bytes on the
 * 32-bit appliance; on a 64-bit host the address word is a full pointer and
 * the header is 24 bytes. The elements always start at `first`.
 */
typedef struct tarnfdb_ropebuf {
    uint32_t capacity;   /* number of elements */
    uint32_t elem_size;  /* bytes per element */
    uint32_t total;      /* objects of the kind asked for (set by the operation) */
    uint32_t filled;     /* elements filled by the last call */
    void *first;         /* address of the first element */
} tarnfdb_ropebuf_t;

/* Cursor of the port, stream and VLAN listings. */
typedef struct tarnfdb_cursor {
    uint32_t count;      /* 0 on the first call, incremented by every call */
    uint32_t key;        /* number of the last object delivered */
} tarnfdb_cursor_t;

/* Cursor of the forwarding-entry listings (10 meaningful bytes). */
typedef struct tarnfdb_filcursor {
    uint32_t count;
    uint8_t mac[6];
} tarnfdb_filcursor_t;

#ifdef __cplusplus
}
#endif

#endif
