/* The table's header compiles as C, with its layout checks. */
#include "vrrptab.h"
