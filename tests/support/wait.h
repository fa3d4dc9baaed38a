// Bounded waits for what another process does: a test never sleeps longer
// than it must, and never waits without end.
#pragma once

#include <unistd.h>

namespace tarn::test {

// Asks `done()` every 50 ms until it answers true, at most five seconds;
// answers its last answer.
template <class Done>
bool within_5s(Done done)
{
    for (int i = 0; i < 100; i++) {
        if (done())
            return true;
        usleep(50000);
    }
    return done();
}

}  // namespace tarn::test
