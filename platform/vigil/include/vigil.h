/*
 * libvigil: the process registry of configured objects.
 *
 * A registration is (kind, name, value); registering an existing (kind,
 * name) replaces its value. The registry is the text file
 * /var/run/vigil/registry, a log of changes: each call appends one line,
 * "kind name value" to register, "kind name -" to remove, and the last line
 * of a (kind, name) says what holds. A log grown to twice its live size is
 * compacted to the live registrations (after a first line "#vigil <size>")
 * and put in place by rename, so a reader always sees a complete log. In
 * kind and name every byte that is a blank, a control character or a
 * backslash is written as \xHH.
 *
 * kind and name must not be empty; kind holds at most 64 bytes and name at
 * most 256. Each operation answers 0, or -1 (bad argument, file failure).
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int vigil_register(const char *kind, const char *name, int value);
/* Removing a registration that does not exist is not a failure. */
int vigil_unregister(const char *kind, const char *name);
/* Reads the value of a registration: 0 when found, -1 when not. */
int vigil_lookup(const char *kind, const char *name, int *value);
/* Hands every registration of `kind` to visit(name, value, ctx), in the
 * registry's order, with the name as registered (escapes undone). Answers
 * the number visited (0 without a registry), -1 for a bad argument. */
int vigil_each(const char *kind, void (*visit)(const char *name, int value, void *ctx), void *ctx);

#ifdef __cplusplus
}
#endif
