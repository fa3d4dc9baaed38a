/*
 * npsim: the octet words that the statistics pack reads, for tests and the
 * `npsim octets` command. Included by npsim.h.
 *
 * A target is one of the pack's kinds (NPC_PACK_*) with its numbers:
 * ether PORT, portvlan PORT VID, classify PORT CLASS, class STREAM PORT
 * CLASS. The words are the counter store's (npsim_counters.h): an Ethernet
 * port's inOctets and outOctets, a (VLAN, port) pair's, a bridge port
 * class's inOctets (IN only), a stream class's outOctets (OUT only). They
 * wrap as the hardware's counters do: 31 bits on Ethernet ports 1 and 2,
 * 32 bits elsewhere.
 */
#ifndef NPSIM_OCTETS_H
#define NPSIM_OCTETS_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kind of a target word ("ether", "portvlan", "classify", "class") and
 * the count of its numbers; -1 for another word. */
int npsim_octets_kind(const char *word, int *nkeys);
/* Sets (add 0) or advances (add 1, wrapping) the target's words. 0, or -1
 * for a target that names no object (or no room for a new VLAN pair). */
int npsim_octets_set(int kind, const int32_t *keys, uint32_t in, uint32_t out, int add);
/* The target's words; 0 or -1. */
int npsim_octets_get(int kind, const int32_t *keys, uint32_t *in, uint32_t *out);
/* Lists every target with a non-zero word, one a line:
 * "<target> <numbers> <IN> <OUT>". 0 or -1. */
int npsim_octets_list(FILE *out);

#ifdef __cplusplus
}
#endif

#endif
