// Marks the operations the library exports.
#ifndef TARN_LINKTAB_API_HPP
#define TARN_LINKTAB_API_HPP

#define LINKTAB_API extern "C" __attribute__((visibility("default")))

#endif
