/*
 * An owned file descriptor, closed on every way out.
 */
#pragma once

#include <unistd.h>

namespace tarn {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes now; answers whether the close succeeded (what was written to a
    // file may be reported lost only here).
    bool close_ok()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace tarn
