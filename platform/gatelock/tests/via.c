/* A library that opens lock sets for a program that does not link
   libgatelock itself, so glibc comes before libgatelock in the lookup order.
   It calls sem_open both through the header and by the bare name, as a C
   caller that declares the function itself would. */
#include "gatelock.h"

int via_sem_open(int key)
{
    return sem_open(key);
}

int bare_sem_open(int key) __asm__("sem_open");

int via_bare_sem_open(int key)
{
    return bare_sem_open(key);
}

int via_wt_lock(int semid)
{
    return sem_wt_lock(semid);
}

int via_wt_unlock(int semid)
{
    return sem_wt_unlock(semid);
}
