// wrenctl's message table, printed through pr_errmsg.
#include "errtext.h"

// Each entry pairs a message code with a printf-style format; its %s slots take the caller's words
// in order, so a changed slot count must be matched in the calls that print that code.
ERRTEXT_TABLE = {
    {100, "nop."},
    {101, "Inner error."},
    {102, "%s%s already exists."},
    {103, "%s%s does not exist."},
    {104, "%s%s already enable."},
    {105, "%s%s already disable."},
    {106, "%s%s cannot modify while enabled."},
    {107, "%s%s already belongs to %s%s."},
    {108, "%s%s does not belong to %s%s."},
    {109, "some %s belongs to %s%s yet."},
    {110, "%s%s belongs to %s%s yet."},
    {111, "A specified %s is wrong."},
    {112, "A specified %s is invalid."},
    {113, "A specified %s is out of range."},
    {114, "A specified %s is unknown."},
    {115, "A specified %s is not used yet."},
};
