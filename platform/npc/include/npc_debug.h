/*
 * libnpc: the debug family: the NP's debug mode and debug counter, the
 * counter's record buffer, and the Ethernet controllers' software control
 * tables, registers and buffer descriptors. Included by npc.h.
 */
#ifndef NPC_DEBUG_H
#define NPC_DEBUG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NPC_DEBUG_MODES 6  /* debug modes 0-5 */

/* set 0 asks for the debug mode, set 1 sets it to `mode` (0-5). The decoder
 * answers the mode in force before the command, or -1. */
npc_cmd_t *npc_mk_debug_mode(int set, int mode);
int npc_rd_debug_mode(const npc_cmd_t *cmd);
/* set 0 asks whether the debug counter runs, set 1 starts (on 1) or stops
 * (on 0) it. The decoder answers 1 when it ran before the command, 0 when
 * not, -1 for no reply. */
npc_cmd_t *npc_mk_debug_counter(int set, int on);
int npc_rd_debug_counter(const npc_cmd_t *cmd);

/* One record of the debug counter (24 bytes): while the counter runs, the
 * NP notes every command it processes. */
typedef struct npc_debug_rec {
    int32_t seq;        /* 0: number of the record since the counter started */
    uint32_t time_ms;   /* 4: the NP clock */
    uint16_t family;    /* 8: the command's family */
    uint16_t op;        /* 10: the command within its family */
    uint16_t err;       /* 12: its error code, 0 when accepted */
    uint16_t arg;       /* 14: the low half of its first argument */
    uint16_t mode;      /* 16: the debug mode in force */
    uint16_t spare[3];  /* 18 */
} npc_debug_rec_t;

#define NPC_DEBUG_RECS 32  /* records the buffer holds (the last ones) */

npc_cmd_t *npc_mk_get_debug_buff(void);
/* Points `recs` at the records held, oldest first, and sets `count`. */
int npc_rd_get_debug_buff(const npc_cmd_t *cmd, const npc_debug_rec_t **recs, int *count);

/* An Ethernet controller's software control table (Ethernet port 1-4). */
typedef struct npc_ph_devspec {
    uint32_t rx_bd_base;    /* 0: first receive buffer descriptor */
    uint32_t tx_bd_base;    /* 4: first transmit buffer descriptor */
    uint16_t rx_bd_next;    /* 8: next receive descriptor to fill */
    uint16_t tx_bd_next;    /* 10: next transmit descriptor to send */
    uint16_t tx_bd_ack;     /* 12: next transmit descriptor to reclaim */
    uint16_t max_frame;     /* 14: longest frame received */
    uint32_t rx_frames;     /* 16: frames handed up */
    uint32_t tx_frames;     /* 20: frames sent */
    uint32_t shaping_rate;  /* 24: bit/s, 0 unshaped */
    uint32_t shaping_burst; /* 28: bytes */
    uint8_t mac_if_mode;    /* 32: 0 down or 10/100 half, 1 1000 half, 2 10/100 full, 3 1000 full */
    uint8_t recept_pause;   /* 33: 1 when pause frames are obeyed */
    uint8_t state;          /* 34: 1 running */
    uint8_t debug_mode;     /* 35 */
} npc_ph_devspec_t;

/* An Ethernet controller's registers and parameter RAM. */
typedef struct npc_ph_devregs {
    uint32_t maccfg1;      /* 0: MAC registers */
    uint32_t maccfg2;      /* 4 */
    uint32_t ipgifg;       /* 8 */
    uint32_t hafdup;       /* 12 */
    uint32_t maxfrm;       /* 16 */
    uint32_t ifstat;       /* 20 */
    uint32_t macstnaddr1;  /* 24 */
    uint32_t macstnaddr2;  /* 28 */
    uint16_t rbase;        /* 32: parameter RAM */
    uint16_t tbase;        /* 34 */
    uint16_t mrblr;        /* 36 */
    uint16_t maxflr;       /* 38 */
    uint16_t minflr;       /* 40 */
    uint16_t pausetime;    /* 42 */
    uint8_t rfcr;          /* 44 */
    uint8_t tfcr;          /* 45 */
    uint8_t retlim;        /* 46 */
    uint8_t reserved;      /* 47 */
} npc_ph_devregs_t;

/* A buffer descriptor (8 bytes). */
typedef struct npc_bd {
    uint16_t csr;     /* 0: control and status */
    uint16_t length;  /* 2 */
    uint32_t bufp;    /* 4: buffer address */
} npc_bd_t;

#define NPC_BDS 8  /* descriptors per ring */

typedef struct npc_ph_devbd {
    npc_bd_t tx[NPC_BDS];  /* 0 */
    npc_bd_t rx[NPC_BDS];  /* 64 */
} npc_ph_devbd_t;

npc_cmd_t *npc_mk_get_ph_devspec(int ether);
int npc_rd_get_ph_devspec(const npc_cmd_t *cmd, const npc_ph_devspec_t **out);
npc_cmd_t *npc_mk_get_ph_devregs(int ether);
int npc_rd_get_ph_devregs(const npc_cmd_t *cmd, const npc_ph_devregs_t **out);
npc_cmd_t *npc_mk_get_ph_devbd(int ether);
int npc_rd_get_ph_devbd(const npc_cmd_t *cmd, const npc_ph_devbd_t **out);

#ifdef __cplusplus
}
#endif

#endif
