// The phport family: the four physical ports, their shaping and the mark
// that an ether port holds one. Uses building blocks only.
#pragma once

#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"

namespace tarn::db {

// The phport an ether port may take: 1204 when there is none of that
// number, 1203 when another ether port holds it.
Err phport_for_ether(Db &db, int number, PhportRec *&out);
// Sets or clears the in-use mark of the phport of that number, if any.
void mark_phport(Db &db, int number, bool inuse);

Err set_ph_shaping(Db &db, int number, uint32_t rate, uint32_t burst);
// Number, shaping rate and burst of a phport.
Err get_phinfo(Db &db, int number, uint32_t out[3]);

// The NP step of the phport's shaping (0 or -1).
int set_ph_shaping_to_NP(Db &db, const PhportRec &ph);

} // namespace tarn::db
