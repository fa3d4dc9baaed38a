/*
 * libtarnfdb: the configuration replay. Included by tarnfdb.h.
 *
 * Each operation prints the part of the configuration it names as
 * configuration-command lines on standard output, each line as `prefix`,
 * the command text and `suffix` (which carries the line end), so that
 * running the lines in order through the configuration command rebuilds
 * that part. Names a user gave (VLAN names) are written with the XML
 * escaping of the answers that enclose the lines. Each answers 0, or -1
 * when the database cannot be opened.
 */
#ifndef TARNFDB_REPLAY_H
#define TARNFDB_REPLAY_H

#ifdef __cplusplus
extern "C" {
#endif

int tarnfdb_reconfig_ether(const char *prefix, const char *suffix);
int tarnfdb_reconfig_port(const char *prefix, const char *suffix);
/* Streams with their settings, queues and drop profiles. */
int tarnfdb_reconfig_stream(const char *prefix, const char *suffix);
int tarnfdb_reconfig_protgroup(const char *prefix, const char *suffix);
int tarnfdb_reconfig_vlan(const char *prefix, const char *suffix);
/* The user's static entries, then (second operation) local entries. */
int tarnfdb_reconfig_sfil(const char *prefix, const char *suffix);
int tarnfdb_reconfig_lfil(const char *prefix, const char *suffix);
/* Classify profiles with their lines and their bindings to memberships. */
int tarnfdb_reconfig_classify(const char *prefix, const char *suffix);
/* The created mirrors with their source, destination, classify and tag. */
int tarnfdb_reconfig_mirror(const char *prefix, const char *suffix);

#ifdef __cplusplus
}
#endif

#endif
