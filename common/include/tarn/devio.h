/*
 * The one way every program reaches a device of the appliance
 * ("/dev/wren/0", "/dev/ephy/0", "/dev/mossenv"): open a path, issue
 * request R with an argument block of N bytes, close.
 *
 *   tarn::Device dev;
 *   if (dev.open("/dev/wren/0", O_RDWR) != 0) ...     // errno says why
 *   uint8_t map[3] = {vif, 0, 0};
 *   if (dev.request(0xc0034b06, map, sizeof map) < 0) ...  // errno says why
 *   dev.close();                                    // or let it go out of scope
 *
 * The caller gives N: a request code may encode another size or direction
 * than the block the driver really reads and writes (0x80045607 fills 8
 * bytes), so the block the caller passes is what counts.
 *
 * A character device at the path is used with open, ioctl and close. A UNIX
 * stream socket at the path (a device simulator, or a test's own fake) is
 * connected instead; one connection is one open, closing it is the close,
 * and each request is one exchange of frames:
 *
 *   request  u32 magic 0x44455631, u32 code, u32 N, then the N-byte block
 *   answer   u32 magic 0x44455631, i32 result (what ioctl would return),
 *            i32 errno (0 when result >= 0), u32 N, then the N-byte block
 *            as the driver left it
 *
 * Header words and the block are in the caller's byte order; a server learns
 * it from the magic and answers in the same order. The choice is made per
 * open from what the path is, so one binary serves the appliance and the
 * simulator alike. A connected socket stays blocking whatever the open
 * flags say: a request is answered before request() returns, as an ioctl is.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn {

/* The frames of the socket form, in the caller's byte order. */
constexpr std::uint32_t kDevMagic = 0x44455631;

struct DevRequestHeader {
    std::uint32_t magic;
    std::uint32_t code;
    std::uint32_t size; /* N: the block's bytes that follow */
};
static_assert(sizeof(DevRequestHeader) == 12);

struct DevAnswerHeader {
    std::uint32_t magic;
    std::int32_t result; /* what ioctl would return */
    std::int32_t error;  /* errno when result < 0, else 0 */
    std::uint32_t size;  /* N again: the block's bytes that follow */
};
static_assert(sizeof(DevAnswerHeader) == 16);

class Device {
public:
    Device() = default;
    ~Device() { close(); }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    /* Opens the device at `path` with open(2) flags (O_RDWR, O_RDONLY,
     * O_NONBLOCK...); a device already open is closed first. 0, or -1 with
     * errno set (ENOENT when nothing is at the path). */
    int open(const char *path, int flags);

    /* Issues request `code` with the `n`-byte `block`, which holds the
     * driver's answer afterwards. What ioctl returns: the result (>= 0), or
     * -1 with errno set. A socket peer that breaks the exchange (closes,
     * answers short or in another form) gives -1 with EIO; the device is
     * then of no further use. */
    int request(std::uint32_t code, void *block, std::size_t n);

    /* Closes the device; a closed one stays closed. */
    void close();

    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool framed_ = false; /* a connected socket rather than a character device */
};

} // namespace tarn
