// A program linked like the commands ends at a throw helper of the C++
// runtime with the reason on standard error, as the runtime's own terminate
// would (sanitizer builds link that one).
#include "support/program.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(LeanRuntime, AThrowHelperEndsTheProgramWithItsReason)
{
    const tarn::test::Result r = tarn::test::run_program("leanthrow", {});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_NE(r.err.find("substr: __pos (which is"), std::string::npos) << r.err;
}
