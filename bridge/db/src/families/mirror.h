// The mirror family: the four mirrors held in the header, their state rules
// and their NP steps. Uses the building blocks only.
//
// Every accepted change is stored first and then sent; an operation whose
// checks pass answers its NP step's outcome (1 when the NP refused).
#pragma once

#include "blocks/db.h"
#include "blocks/err.h"

namespace tarn::db {

// The mirror of number m (1-4), or 2901.
Err mirror_of(Db &db, int m, MirrorRec *&out);

Err create_mirror(Db &db, int m);
Err delete_mirror(Db &db, int m);
Err set_mirror_source(Db &db, int m, int type, int port, int vid);
Err set_mirror_dest(Db &db, int m, int port);
Err set_mirror_classify(Db &db, int m, int stream, int cls, int color);
Err set_mirror_tag(Db &db, int m, int on, int tagtype, int vid);
Err enable_mirror(Db &db, int m);
Err disable_mirror(Db &db, int m);

// The NP steps of the operations, each 0 or -1; a setting sends the
// mirror's record as it stands.
int create_mirror_to_NP(Db &db, int m);
int delete_mirror_to_NP(Db &db, int m);
int enable_mirror_to_NP(Db &db, int m);
int disable_mirror_to_NP(Db &db, int m);
int set_mirror_source_to_NP(Db &db, int m, const MirrorRec &r);
int set_mirror_dest_to_NP(Db &db, int m, const MirrorRec &r);
int set_mirror_classify_to_NP(Db &db, int m, const MirrorRec &r);
int set_mirror_tag_to_NP(Db &db, int m, const MirrorRec &r);

} // namespace tarn::db
