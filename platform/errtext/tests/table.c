/* The test program's message table, defined as a C program defines it. */
#include "errtext.h"

ERRTEXT_TABLE = {
    {100, "Can't get shared memory id (%s)."},
    {101, "%s%s already exists."},
    {102, "The %s is %d."},
    {103, "Plain text."},
};
