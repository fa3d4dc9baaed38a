/*
 * liblinktab: the port link table shared by the configuration command, the
 * display command and the link manager daemon.
 */
#ifndef LINKTAB_H
#define LINKTAB_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writer operations (configuration command). kind: 1 ports 1-10, 2 ports 101-164. */
int linktab_create_port(int port, int kind, int npport);
int linktab_delete_port(int port, int kind);
int linktab_enable_port(int port, int kind);
int linktab_disable_port(int port, int kind);
int linktab_add_port_vlan(int port, int kind, int vid);
int linktab_rm_port_vlan(int port, int kind, int vid);
int linktab_set_port_linkmode(int port, int mode);              /* 1 and, 2 or */
int linktab_set_port_linkdepend(int port, int kind, unsigned int portmask); /* kind 1 VLAN, 2 port list */

/* Display operations: print XML content on standard output. */
int linktab_show_port_state(int port);
int linktab_show_port_linkconfig(int port);

/* Area operations (link manager). Addresses are where records lie. */
void *linktab_whole_open(int mode);      /* 0 (null) on failure */
void *linktab_whole_initopen(void);
void *linktab_ether_init(void *base);    /* each returns the next area */
void *linktab_bp_init(void *ether_area);
void *linktab_linksync_init(void *bp_area);
int linktab_ether_read(void *addr, void *record);
int linktab_ether_write(void *addr, const void *record, const void *mask);
int linktab_bp_read(void *addr, void *record);
int linktab_bp_write(void *addr, const void *record, const void *mask);
int linktab_linksync_read(void *addr, void *record);
int linktab_linksync_write(void *addr, const void *record, const void *mask);
int linktab_close(void);

#ifdef __cplusplus
}
#endif

#endif
