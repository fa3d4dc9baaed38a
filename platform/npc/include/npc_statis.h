/*
 * libnpc: the statistics family, the NP's traffic counters. Included by
 * npc.h.
 *
 * Every query is one command whose reply carries the counter block; its
 * npc_rd_ decoder hands back pointers into the command buffer, valid until
 * the command is freed. A decoder answers 0, or -1 when the command is not
 * its own or has no successful reply (the pointers are then null). Counters
 * are unsigned 32-bit words that wrap.
 */
#ifndef NPC_STATIS_H
#define NPC_STATIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An Ethernet port's counters (21 words), for ports 1-4. */
typedef struct npc_ph_statis {
    uint32_t outOctets;               /* 0 */
    uint32_t outFrames;               /* 4 */
    uint32_t outMCastFrames;          /* 8 */
    uint32_t outBCastFrames;          /* 12 */
    uint32_t outDiscards;             /* 16 */
    uint32_t outErrors;               /* 20 */
    uint32_t outCollisionFrames;      /* 24 */
    uint32_t outExcessiveCollisions;  /* 28 */
    uint32_t outLateCollisions;       /* 32 */
    uint32_t inOctets;                /* 36 */
    uint32_t inFrames;                /* 40 */
    uint32_t inMCastFrames;           /* 44 */
    uint32_t inBCastFrames;           /* 48 */
    uint32_t inDiscards;              /* 52 */
    uint32_t inAlignment;             /* 56 */
    uint32_t inLengthErr;             /* 60 */
    uint32_t inFCSErr;                /* 64 */
    uint32_t inOversize;              /* 68 */
    uint32_t inUndersize;             /* 72 */
    uint32_t inFragment;              /* 76 */
    uint32_t inJabber;                /* 80 */
} npc_ph_statis_t;

/* Octets received and sent (8 bytes): one Ethernet port, or a port in a VLAN. */
typedef struct npc_octet_pair {
    uint32_t inOctets;   /* 0 */
    uint32_t outOctets;  /* 4 */
} npc_octet_pair_t;

/* A bridge port's own counters (10 words). */
typedef struct npc_port_statis {
    uint32_t inDisable;             /* 0 */
    uint32_t inNoforward;           /* 4 */
    uint32_t inAFType;              /* 8 */
    uint32_t inDiscards;            /* 12 */
    uint32_t otherVlanInOctets;     /* 16: frames of VLANs the port is no member of */
    uint32_t otherVlanInFrames;     /* 20 */
    uint32_t otherVlanInDiscards;   /* 24 */
    uint32_t outDisable;            /* 28 */
    uint32_t outNoforward;          /* 32 */
    uint32_t otherVlanOutDiscards;  /* 36 */
} npc_port_statis_t;

/* One classify class of a bridge port (3 words); eight follow the port block. */
typedef struct npc_class_statis {
    uint32_t inOctets;    /* 0 */
    uint32_t inFrames;    /* 4 */
    uint32_t inDiscards;  /* 8 */
} npc_class_statis_t;

/* A bridge port within one VLAN (6 words). */
typedef struct npc_pv_statis {
    uint32_t inOctets;     /* 0 */
    uint32_t inFrames;     /* 4 */
    uint32_t inDiscards;   /* 8 */
    uint32_t outOctets;    /* 12 */
    uint32_t outFrames;    /* 16 */
    uint32_t outDiscards;  /* 20 */
} npc_pv_statis_t;

/* One colour of a stream class (2 words): GREEN, YELLOW, RED in turn. */
typedef struct npc_color_statis {
    uint32_t frames;    /* 0 */
    uint32_t discards;  /* 4 */
} npc_color_statis_t;

#define NPC_STREAM_CLASS_IN_USE 0x1u  /* flags: a queue serves the class */

/* One class of a stream (10 words); eight make the stream's reply. */
typedef struct npc_stream_class_statis {
    uint32_t flags;                     /* 0: NPC_STREAM_CLASS_IN_USE */
    uint32_t outOctets;                 /* 4 */
    uint32_t outFrames;                 /* 8 */
    uint32_t outDiscards;               /* 12 */
    npc_color_statis_t color[3];        /* 16 */
} npc_stream_class_statis_t;

/* An L3 interface's counters (4 words), interfaces 1-64. */
typedef struct npc_l3_statis {
    uint32_t inFrames;     /* 0 */
    uint32_t inDiscards;   /* 4 */
    uint32_t outFrames;    /* 8 */
    uint32_t outDiscards;  /* 12 */
} npc_l3_statis_t;

/* One frame-buffer memory pool (6 words): the frame header pool, then the
 * frame buffer pool. The bases are addresses in the NP's 32-bit space. */
typedef struct npc_fb_pool {
    uint32_t blockBase;     /* 0 */
    uint32_t indexBase;     /* 4 */
    uint32_t blockSize;     /* 8 */
    uint32_t usedBlocks;    /* 12 */
    uint32_t maxBlocks;     /* 16 */
    uint32_t maxAllocated;  /* 20: the most blocks ever in use at once */
} npc_fb_pool_t;

/* Counter families of npc_mk_clear_statis's mask. */
#define NPC_STATIS_ETHER  0x01u
#define NPC_STATIS_PORT   0x02u
#define NPC_STATIS_PV     0x04u
#define NPC_STATIS_STREAM 0x08u
#define NPC_STATIS_L3     0x10u

/* Ethernet port 1-4. */
npc_cmd_t *npc_mk_get_ph_statis(int ether);
int npc_rd_get_ph_statis(const npc_cmd_t *cmd, const npc_ph_statis_t **out);
/* Ports first .. first + count - 1, all within 1-4: one pair each. */
npc_cmd_t *npc_mk_get_ph_statis_octet(int first, int count);
int npc_rd_get_ph_statis_octet(const npc_cmd_t *cmd, const npc_octet_pair_t **pairs, int *count);

/* Bridge port 1-10 or 101-164. */
npc_cmd_t *npc_mk_get_port_statis(int port);
/* The port block and its eight classes, class 0 first. */
int npc_rd_get_port_statis(const npc_cmd_t *cmd, const npc_port_statis_t **port,
                           const npc_class_statis_t **classes);
npc_cmd_t *npc_mk_get_port_statis_octet(int port);
/* The inOctets of classes 0-7. */
int npc_rd_get_port_statis_octet(const npc_cmd_t *cmd, const uint32_t **octets);

/* VLAN number 0-8191 and bridge port. */
npc_cmd_t *npc_mk_get_pv_statis(int vid, int port);
int npc_rd_get_pv_statis(const npc_cmd_t *cmd, const npc_pv_statis_t **out);
npc_cmd_t *npc_mk_get_pv_statis_octet(int vid, int port);
int npc_rd_get_pv_statis_octet(const npc_cmd_t *cmd, const npc_octet_pair_t **out);

/* Stream identifier 0-1023: (port - 1) * 256 + (stream - 1). */
npc_cmd_t *npc_mk_get_stream_statis(int stream);
/* Classes 0-7. */
int npc_rd_get_stream_statis(const npc_cmd_t *cmd, const npc_stream_class_statis_t **classes);
npc_cmd_t *npc_mk_get_stream_statis_octet(int stream);
/* The outOctets of classes 0-7. */
int npc_rd_get_stream_statis_octet(const npc_cmd_t *cmd, const uint32_t **octets);

/* L3 interface 1-64. */
npc_cmd_t *npc_mk_get_l3_statis(int l3if);
int npc_rd_get_l3_statis(const npc_cmd_t *cmd, const npc_l3_statis_t **out);

/* `arg` is 0. The decoder answers the NP's meminfo status (0 when the
 * pools are valid) and points `pools` at the two pool records; it answers
 * -1 with `pools` null when the command has no successful reply. */
npc_cmd_t *npc_mk_get_fb_meminfo(int arg);
int npc_rd_get_fb_meminfo(const npc_cmd_t *cmd, const npc_fb_pool_t **pools);

/* Zeroes the families whose NPC_STATIS_ bits are set (other bits ignored). */
npc_cmd_t *npc_mk_clear_statis(uint32_t mask);

#ifdef __cplusplus
}
#endif

#endif
