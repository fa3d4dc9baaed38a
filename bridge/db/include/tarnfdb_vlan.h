/*
 * libtarnfdb: VLANs, port-VLAN memberships and protocol groups.
 * Included by tarnfdb.h; see there for the result and error-word rules.
 */
#ifndef TARNFDB_VLAN_H
#define TARNFDB_VLAN_H

#include <stdint.h>

#include "tarnfdb_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- error codes of this family ----------------------------------------- */

enum {
    TARNFDB_E_VLAN_EXISTS = 1401,
    TARNFDB_E_VID_IN_USE = 1402,
    TARNFDB_E_VLAN_NAME_LONG = 1403,
    TARNFDB_E_VLAN_FULL = 1404,
    TARNFDB_E_NO_FREE_VID = 1406,
    TARNFDB_E_VLAN_HAS_PORTS = 1501,
    TARNFDB_E_ALREADY_MEMBER = 1603,
    TARNFDB_E_TAG_LOCAL_VID = 1604,
    TARNFDB_E_VLAN_PORTS_FULL = 1605,
    TARNFDB_E_VLAN_HAS_VIF = 1612,
    TARNFDB_E_VIF_HAS_UNTAGGED = 1613,
    TARNFDB_E_ALREADY_UNTAGGED = 1614,
    TARNFDB_E_GROUP_BOUND = 1615,
    TARNFDB_E_BINDINGS_FULL = 1616,
    TARNFDB_E_PV_HAS_PROFILE = 1702,
    TARNFDB_E_GROUPS_FULL = 2801,
    TARNFDB_E_GROUP_EXISTS = 2802,
    TARNFDB_E_NO_GROUP = 2803,
    TARNFDB_E_GROUP_TYPES_FULL = 2804,
    TARNFDB_E_TYPE_IN_GROUP = 2805,
    TARNFDB_E_TYPE_IN_OTHER_GROUP = 2806,
    TARNFDB_E_TYPE_NOT_IN_GROUP = 2807,
    TARNFDB_E_GROUP_IN_USE = 2911
};

/* VLAN flags (vlan_flag) and membership flags (pv_flag). */
enum {
    TARNFDB_VF_SLD = 0x0002,          /* simple loop detection */
    TARNFDB_VF_IGNORE_FDB = 0x0004,
    TARNFDB_VF_LEARNING_OFF = 0x0008
};
enum { TARNFDB_PV_TAGGED = 0x01, TARNFDB_PV_PROTOCOL = 0x02 };

#define TARNFDB_VLAN_NAME_MAX 30      /* characters, without the terminating 0 */
#define TARNFDB_VLAN_NAME_SIZE 32     /* bytes of a name buffer */

/* ---- records handed to callers --------------------------------------- */

/* One member in a VLAN information record. */
typedef struct tarnfdb_vlanmember {
    uint32_t port;
    uint32_t p_type;     /* 0 none, 1 ether, 2 vif */
    uint32_t pv_flag;
    uint32_t tagtype;
} tarnfdb_vlanmember_t;

/* VLAN information record (216 bytes). */
typedef struct tarnfdb_vlaninfo {
    char name[32];
    uint32_t vlan_flag;
    uint32_t vid;
    uint32_t npv;          /* members */
    uint32_t upv;          /* untagged members */
    uint32_t npvid;        /* ports whose PVID is this VID */
    uint32_t nfil;         /* forwarding entries of the VLAN */
    tarnfdb_vlanmember_t member[8];
    uint32_t pvid_port[8]; /* the first 8 ports whose PVID is this VID, ascending */
} tarnfdb_vlaninfo_t;

/* Membership information record (48 bytes). */
typedef struct tarnfdb_pvlist {
    uint32_t vid;
    char name[32];       /* written when vid is not 0 */
    uint32_t port;
    uint32_t unused;     /* not written */
    uint8_t pv_flag;
    uint8_t reserved;
    uint16_t tagtype;
} tarnfdb_pvlist_t;

/* A protocol group and the table tarnfdb_get_protgroup_info copies (164
 * bytes): the first `count` groups are in use. */
typedef struct tarnfdb_protgroup {
    uint16_t group;
    uint16_t nprot;
    uint16_t etype[8];
} tarnfdb_protgroup_t;

typedef struct tarnfdb_protgroup_table {
    uint32_t count;
    tarnfdb_protgroup_t group[8];
} tarnfdb_protgroup_table_t;

/* ---- operations ------------------------------------------------------- */

/* *vid: a VID (1-4094, or a local VID 4096-8191), or negative for the lowest
 * free VID from 1 to 4094; receives the VLAN's VID. */
int tarnfdb_create_vlan(const char *name, int *vid, uint32_t *err);
int tarnfdb_delete_vlan(int vid, uint32_t *err);
/* tag: 1 tagged, 0 untagged; protocol: 1 binds `group` (untagged only). */
int tarnfdb_add_port_to_vlan(int vid, int port, int tag, int tagtype, int protocol,
                             int group, uint32_t *err);
int tarnfdb_rem_port_from_vlan(int vid, int port, uint32_t *err);

/* vid 0 changes every VLAN. */
int tarnfdb_set_vlan_sld(int vid, int on, uint32_t *err);
int tarnfdb_set_vlan_learninglimit(int vid, uint32_t limit, uint32_t *err);
int tarnfdb_set_vlan_ignore_fdb(int vid, int on, uint32_t *err);
int tarnfdb_set_vlan_learning_off(int vid, int on, uint32_t *err);

int tarnfdb_get_vlan_info(int vid, tarnfdb_vlaninfo_t *info);
int tarnfdb_get_all_vlaninfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb);
int tarnfdb_get_all_pvinfo_in_a_port(int port, tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb);

int tarnfdb_get_vid(const char *name, int *vid, uint32_t *err);
int tarnfdb_get_vid2(tarnfdb_desc_t *d, const char *name, int *vid, uint32_t *err);
/* name: a buffer of TARNFDB_VLAN_NAME_SIZE bytes. */
int tarnfdb_get_vlanname(int vid, char *name, uint32_t *err);
int tarnfdb_get_vlanname2(tarnfdb_desc_t *d, int vid, char *name, uint32_t *err);
/* Copy up to `max` VIDs of the port's memberships (ascending) or port numbers
 * of the VLAN's members (ascending); the result is the number of memberships
 * (or members), or -1. */
int tarnfdb_get_vid_from_portID2(tarnfdb_desc_t *d, int max, int port, int *vids,
                                 uint32_t *err);
int tarnfdb_get_portID_from_vid(int max, int vid, int *ports, uint32_t *err);
int tarnfdb_get_portID_from_vid2(tarnfdb_desc_t *d, int max, int vid, int *ports,
                                 uint32_t *err);

/* Protocol groups: the result is that of the NP step (-1, code 1, when the NP
 * refused; the database keeps the change). */
int tarnfdb_create_protgroup(int group, uint32_t *err);
int tarnfdb_delete_protgroup(int group, uint32_t *err);
int tarnfdb_add_prot_to_group(int ethertype, int group, uint32_t *err);
int tarnfdb_remove_prot_from_group(int ethertype, int group, uint32_t *err);
int tarnfdb_get_protgroup_info(tarnfdb_protgroup_table_t *table, uint32_t *err);

#ifdef __cplusplus
}
#endif

#endif
