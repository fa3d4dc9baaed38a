/*
 * The NP's learning path.
 *
 * A frame whose source address the NP does not hold on the receiving port
 * (an unknown station, or one that moved) reaches the host as a learn
 * indication together with the first 16 bytes of the frame. The host's
 * learner reads them from the learning channel and hands them to the bridge
 * database, which adds the entry to the NP with an addFDB command.
 *
 * In this build the channel is a UNIX datagram socket at NPC_LEARN_PATH,
 * bound by the learner; the simulated NP (npsim_frame) sends one datagram
 * per indication and drops it when no learner listens, as the NP drops
 * indications the host does not take.
 */
#ifndef NPLEARN_H
#define NPLEARN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NPC_LEARN_PATH "/var/run/nplearn.sock"
#define NPC_LEARN_CODE 1

/*
 * Learn indication (16 bytes, host byte order). The 32-bit fields sit on
 * 16-bit boundaries, so they are byte arrays: read them with
 * npc_learn_time() and npc_learn_entry().
 *
 *  offset size  field
 *   0      2    code: NPC_LEARN_CODE
 *   2      2    receiving bridge port number
 *   4      2    receiving NP port
 *   6      4    NP time of the event (ms)
 *  10      4    offset of the FDB entry the NP holds for the source address
 *               in the frame's FID (signed), -1 when it holds none
 *  14      2    reserved, 0
 */
typedef struct npc_learn_ind {
    uint16_t code;
    uint16_t port;
    uint16_t npport;
    uint8_t time[4];
    uint8_t entry[4];
    uint16_t reserved;
} npc_learn_ind_t;

/* One datagram of the channel: the indication, then the frame's head
 * (destination, source, type, tag control). */
typedef struct npc_learn_msg {
    npc_learn_ind_t ind;
    uint8_t head[16];
} npc_learn_msg_t;

uint32_t npc_learn_time(const npc_learn_ind_t *ind);
int32_t npc_learn_entry(const npc_learn_ind_t *ind);
void npc_learn_fill(npc_learn_ind_t *ind, int port, int npport, uint32_t time, int32_t entry);

/* Binds the channel (replacing a stale socket file); a non-blocking
 * descriptor, or -1. */
int npc_learn_open(void);
/* Reads one message: 1 when one was read, 0 when none is waiting, -1 on
 * error. Datagrams of another size are skipped. */
int npc_learn_read(int fd, npc_learn_msg_t *msg);
/* Closes the descriptor and removes the socket file. */
void npc_learn_close(int fd);

/* ---- the simulated NP's ingress ---------------------------------------- */

/* Outcomes of npsim_frame. */
#define NPSIM_FRAME_KNOWN 0    /* source held on that port: its hit time is now */
#define NPSIM_FRAME_LEARN 1    /* indication sent to the learner */
#define NPSIM_FRAME_DROPPED 2  /* indication made, no learner listening */
#define NPSIM_FRAME_NOVLAN 3   /* the frame belongs to no VLAN the NP holds */
#define NPSIM_FRAME_NOLEARN 4  /* learning is off in the frame's VLAN */

/*
 * Offers a frame to the simulated NP on a bridge port (1-10, 101-164) that
 * the NP holds; `head` is the frame's first 16 bytes. The NP puts it in a
 * VLAN from the port's tag settings (a frame whose type is the port's tag
 * type on a port that recognises tags takes the tag's VID, a priority tag
 * or an untagged frame the PVID) and looks the source address up in that
 * VLAN's FID. A known source on another port, or an unknown one, makes an
 * indication unless learning is off in the VLAN. `msg`, when not null, receives the indication made. An outcome
 * above, or -1 for a port the NP does not hold.
 */
int npsim_frame(int port, const uint8_t head[16], npc_learn_msg_t *msg);

#ifdef __cplusplus
}
#endif

#endif
