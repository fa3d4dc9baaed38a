/*
 * The mark of an operation a library exports. Libraries are built with
 * hidden visibility, so only what carries this mark is seen from outside;
 * in C++ it also gives the operation C linkage.
 *
 *   TARN_EXPORT int linktab_close(void) { ... }
 *
 * Plain C sources may include this header too.
 */
#pragma once

#ifdef __cplusplus
#define TARN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TARN_EXPORT __attribute__((visibility("default")))
#endif
