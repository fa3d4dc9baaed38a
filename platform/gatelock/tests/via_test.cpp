// sem_open reached through another library, with glibc earlier in the
// lookup order than libgatelock: through the header, and by the bare name
// (which the library's symbol version protects).
#include <gtest/gtest.h>

#include <sys/sem.h>

extern "C" int via_sem_open(int key);
extern "C" int via_bare_sem_open(int key);
extern "C" int via_wt_lock(int semid);
extern "C" int via_wt_unlock(int semid);

namespace {

void expect_lock_set(int key, int id)
{
    ASSERT_GE(id, 0);
    EXPECT_EQ(id, semget(key, 2, 0));
    EXPECT_EQ(via_wt_lock(id), 0);
    EXPECT_EQ(semctl(id, 0, GETVAL), 1);
    EXPECT_EQ(via_wt_unlock(id), 0);
}

TEST(GateLockNames, SemOpenThroughTheHeaderIsOurs)
{
    constexpr int key = 0x47544C03;
    expect_lock_set(key, via_sem_open(key));
}

TEST(GateLockNames, SemOpenByTheBareNameIsOurs)
{
#ifdef TARN_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime intercepts the bare name sem_open";
#endif
    constexpr int key = 0x47544C04;
    expect_lock_set(key, via_bare_sem_open(key));
}

}  // namespace
