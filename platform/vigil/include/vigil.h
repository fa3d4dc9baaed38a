/* libvigil: the process registry of configured objects. */
#ifndef VIGIL_H
#define VIGIL_H

#ifdef __cplusplus
extern "C" {
#endif

int vigil_register(const char *kind, const char *name, int value);
int vigil_unregister(const char *kind, const char *name);

#ifdef __cplusplus
}
#endif

#endif
