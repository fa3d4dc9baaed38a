// libwrenctl against the device simulator: what each operation sends, what
// it answers, and a missing device.
#include "wrenctl.h"

#include "devsim.h"
#include "support/device_sim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <link.h>

// Checks each libwrenctl operation from both sides: the value it returns and the request that
// reached the driver. The fixture's tests run against a device simulator, call an operation, then
// read the newest trace entry or the simulated driver state. The tests outside the fixture need no
// simulator: one relies on the device being absent, the other inspects the loaded shared library.
extern "C" int c_use_sbplink(int flag, int port);

namespace {

// The last request the simulator served: its code and first two words.
struct Sent {
    uint32_t code = 0, w0 = 0, w1 = 0;
};
Sent last_sent()
{
    // Stays all zero when the trace entry cannot be read, so the comparison with an expected
    // request code then fails.
    Sent s;
    devsim_trace_entry_t t;
    if (devsim_trace_get(devsim_trace_count() - 1, &t) == 0)
        s = {t.code, devsim_trace_word(&t, 0), devsim_trace_word(&t, 1)};
    return s;
}

TEST(Libwrenctl, MissingDeviceIs19Everywhere)
{
    EXPECT_EQ(wren_sbpadmin(1, 102, 0), 19);
    EXPECT_EQ(wren_sbplink(1, 102, 0), 19);
    EXPECT_EQ(wren_keepalive(), 19);
    EXPECT_EQ(wren_rxctl(10, 3, 3, 1), 19);
    EXPECT_EQ(wren_clrstat(-1, 0), 19);
}

TEST(Libwrenctl, ExportsTheTwoBlocks)
{
    // RTLD_NOLOAD answers a handle only if the library is already in the process, so the copy
    // inspected is the one this test is linked with.
    void *self = dlopen("libwrenctl.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    struct {
        const char *name;
        size_t size;
    } objects[] = {{"wrenc_dev_val", 32}, {"wren_device_stats", 96}};
    for (const auto &o : objects) {
        SCOPED_TRACE(o.name);
        void *at = dlsym(self, o.name);
        ASSERT_NE(at, nullptr);
        Dl_info info;
        void *entry = nullptr;
        // RTLD_DL_SYMENT yields the ELF symbol itself; its st_size is the object size the library
        // exports, which dlsym alone cannot tell.
        ASSERT_NE(dladdr1(at, &info, &entry, RTLD_DL_SYMENT), 0);
        const auto *sym = static_cast<const ElfW(Sym) *>(entry);
        ASSERT_NE(sym, nullptr);
        EXPECT_EQ(sym->st_size, o.size);
        const unsigned char *p = static_cast<const unsigned char *>(at);
        for (size_t i = 0; i < o.size; ++i)
            ASSERT_EQ(p[i], 0);
    }
    // The library's path buffer has this very common name, so it must stay internal and out of the
    // dynamic symbols.
    EXPECT_EQ(dlsym(self, "name"), nullptr);
    dlclose(self);
}

class LibwrenctlSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_EQ(devsim_reset(), 0);
    }
    tarn::test::DeviceSimulator sim;
};

TEST_F(LibwrenctlSim, BridgePortRequests)
{
    // Port 102 is sent as 102 - 90 = 12 and 164 as 74; 50 lies in neither range and goes out as
    // 0xFFFF.
    struct Case {
        int (*op)(int, int, int);
        int flag, port, blade;
        int result;
        uint32_t code, arg;
    } cases[] = {
        {wren_sbplink, 1, 102, 0, 0, 0x80044b0f, 12},
        {wren_sbplink, 0, 5, 0, 0, 0x80044b10, 5},
        {wren_sbplink, 1, 50, 0, EINVAL, 0x80044b0f, 0xFFFF},
        {wren_sbplink, 1, 102, 200, ENXIO, 0x80044b0f, 0x00C8000C}, // blade in bits 16-23
        {wren_sbpadmin, 1, 164, 0, 0, 0x80044b0d, 74},
        {wren_sbpadmin, 0, 164, 0, 0, 0x80044b0e, 74},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(c.op(c.flag, c.port, c.blade), c.result);
        const Sent s = last_sent();
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.w0, c.arg);
    }
    // Port 12 is still up because the later request for blade 200 was refused.
    EXPECT_EQ(devsim_state()->bpstate[12], DEVSIM_BP_LINK_UP);
    EXPECT_EQ(devsim_state()->bpstate[74], 0u);

    // A failure of the driver is its error number.
    ASSERT_EQ(devsim_fault(0x80044b10, 1, EIO), 0);
    EXPECT_EQ(wren_sbplink(0, 102, 0), EIO);
    EXPECT_EQ(devsim_state()->bpstate[12], DEVSIM_BP_LINK_UP);
    // Zero here also proves that the C compiler sees 32 bytes for wrenc_dev_val, since the helper
    // adds the difference.
    EXPECT_EQ(c_use_sbplink(0, 102), 0);
    EXPECT_EQ(devsim_state()->bpstate[12], 0u);
}

TEST_F(LibwrenctlSim, KeepaliveReceiveControlAndClearing)
{
    EXPECT_EQ(wren_keepalive(), 1);
    EXPECT_EQ(wren_keepalive(), 2);
    // The request's own result does not count: the value left does.
    ASSERT_EQ(devsim_fault(0xc0044b19, 1, EIO), 0);
    // The failed request leaves the argument untouched, so the 1 that was sent comes back.
    EXPECT_EQ(wren_keepalive(), 1);

    EXPECT_EQ(wren_rxctl(20, 5, 4, 2), 0);
    const devsim_state_t *st = devsim_state();
    EXPECT_EQ(st->params[DEVSIM_PA_KAINTERVAL], 20u);
    EXPECT_EQ(st->params[DEVSIM_PA_UP_WAIT], 5u);
    EXPECT_EQ(st->params[DEVSIM_PA_DOWN_VAL], 4u);
    EXPECT_EQ(st->params[DEVSIM_PA_UP_VAL], 2u);

    // With -1 the interface 7 is dropped and vif 0 sent; the unknown kind 5 goes out unchanged and
    // the driver refuses it.
    struct Case {
        int what, ifno;
        int result;
        uint32_t w0, w1;
    } cases[] = {
        {-1, 7, 0, 0xf0033, 0},
        {16, 3, 0, 16, 3},
        {32, 0, 0, 32, 0},
        {5, 0, EINVAL, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wren_clrstat(c.what, c.ifno), c.result);
        const Sent s = last_sent();
        EXPECT_EQ(s.code, 0x80084b12u);
        EXPECT_EQ(s.w0, c.w0);
        EXPECT_EQ(s.w1, c.w1);
    }
}

} // namespace
