// macdiag: diagnostics of the NP's Ethernet controllers.
//
//   macdiag get mode | set mode <0-5> | get counter | start counter
//           | stop counter | get buff | get meminfo
//           | get sc <ether> | get reg <ether> | get bd <ether>
//
// Every listed form exits 0, a failure included (its "Error:" line tells);
// any other form prints the usage and exits 1.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "npc.h"
#include "tarn/numread.h"

namespace {

// Runs one diagnostic request to the NP per call and prints the decoded reply. main finds the form
// whose verb, noun and word count match, checks its number and calls its function. That function
// builds a command and hands it to an Exchange, which sends it and checks the status; the function
// then decodes the reply and prints it. The Exchange owns the handle and the command until the
// function returns, so decoded data is used only within that scope. Failures are told on stderr
// where they occur and do not reach main.
const char kUsage[] =
    "Usage: macdiag <options>\n"
    "  get mode          : the NP's debug mode\n"
    "  set mode <0-5>    : set the debug mode\n"
    "  get counter       : whether the debug counter runs\n"
    "  start counter     : start the debug counter\n"
    "  stop counter      : stop the debug counter\n"
    "  get buff          : the debug counter's records\n"
    "  get meminfo       : the frame-buffer memory pools\n"
    "  get sc <1-4>      : an Ethernet port's software control table\n"
    "  get reg <1-4>     : an Ethernet port's registers and parameter RAM\n"
    "  get bd <1-4>      : an Ethernet port's buffer descriptors\n";

const char *run_state(int on) { return on ? "start" : "stop"; }

// One exchange: the NP handle, the command `make` built (its builder's name
// for the failure line), the send and the reply status. Answers the command
// for its decoder, or null once the failure is told.
class Exchange {
public:
    // The command is built before this runs, as the caller's argument, and may be null. Each early
    // return leaves ok_ false, so reply() answers null.
    Exchange(npc_cmd_t *cmd, const char *builder)
    {
        h_ = npc_init();
        if (!h_) {
            fprintf(stderr, "Error:npc_init\n");
            // The command is not yet in cmd_, so the destructor would not free it; it has to be
            // freed here.
            npc_cmdNFreeB(cmd);
            return;
        }
        h_->channel = 1;
        h_->seq = 0;
        if (!cmd) {
            fprintf(stderr, "Error:%s\n", builder);
            return;
        }
        // From here on the destructor frees the command, also when the send or the status check
        // fails.
        cmd_ = cmd;
        if (npc_call(h_, 0, cmd_, nullptr, 0) != 0) {
            fprintf(stderr, "Error:npc_call\n");
            return;
        }
        // The send can succeed and the NP still refuse the request. The status is read from the
        // same command object, which now carries the reply.
        if (npc_status(cmd_) != 0) {
            fprintf(stderr, "Error:MOSS does not ready. code=%d\n", npc_rd_err(cmd_));
            return;
        }
        ok_ = true;
    }
    ~Exchange()
    {
        npc_cmdNFreeB(cmd_);
        npc_release(h_);
    }
    // A copy would free the same command and release the same handle a second time.
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // Null means that an error line has already been printed, so the forms return without adding
    // another.
    const npc_cmd_t *reply() const { return ok_ ? cmd_ : nullptr; }

private:
    npc_handle_t *h_ = nullptr;
    npc_cmd_t *cmd_ = nullptr;
    bool ok_ = false;
};

// A decoder that refused a reply it should have read.
void undecoded(const char *decoder) { fprintf(stderr, "Error:%s\n", decoder); }

// ---- the forms -------------------------------------------------------------

void get_mode(int)
{
    // The first argument 0 only reads the mode; set_mode passes 1 with the new value. The unnamed
    // parameter is there to fit Form::run.
    Exchange x(npc_mk_debug_mode(0, 0), "npc_mk_debug_mode");
    if (x.reply())
        printf("debug mode : %d\n", npc_rd_debug_mode(x.reply()));
}

void set_mode(int mode)
{
    Exchange x(npc_mk_debug_mode(1, mode), "npc_mk_debug_mode");
    if (x.reply())
        printf("previous debug mode : %d\n", npc_rd_debug_mode(x.reply()));
}

void get_counter(int)
{
    Exchange x(npc_mk_debug_counter(0, 0), "npc_mk_debug_counter");
    if (x.reply())
        printf("debug counter : %s\n", run_state(npc_rd_debug_counter(x.reply())));
}

// The reply carries the state before the change, so starting a stopped counter prints "stop".
void set_counter(int on)
{
    Exchange x(npc_mk_debug_counter(1, on), "npc_mk_debug_counter");
    if (x.reply())
        printf("previous debug conter : %s\n", run_state(npc_rd_debug_counter(x.reply())));
}

// Fixes the value for the form table, whose functions get 0 when the form takes no number.
void start_counter(int) { set_counter(1); }
void stop_counter(int) { set_counter(0); }

void get_buff(int)
{
    Exchange x(npc_mk_get_debug_buff(), "npc_mk_get_debug_buff");
    const npc_debug_rec_t *r = nullptr;
    int n = 0;
    if (!x.reply())
        return;
    if (npc_rd_get_debug_buff(x.reply(), &r, &n) != 0)
        return undecoded("npc_rd_get_debug_buff");
    // With no records the loop prints nothing, and that is not an error.
    for (int i = 0; i < n; ++i)
        printf("%5d, %10lu, %5u, %5u, %5u, %5u, %5u, %5u, %5u, %5u\n", r[i].seq,
               static_cast<unsigned long>(r[i].time_ms), r[i].family, r[i].op, r[i].err, r[i].arg, r[i].mode,
               r[i].spare[0], r[i].spare[1], r[i].spare[2]);
}

void print_pool(const char *name, const npc_fb_pool_t &p)
{
    // Widens a 32-bit NP address to a host pointer purely for %p; it must not be dereferenced
    // here.
    auto addr = [](uint32_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); };
    printf("%s\n", name);
    printf("%-15s : %p\n", "Block Base", addr(p.blockBase));
    printf("%-15s : %p\n", "Index Base", addr(p.indexBase));
    printf("%-15s : %d\n", "Block Size", static_cast<int>(p.blockSize));
    printf("%-15s : %d\n", "Used Blocks", static_cast<int>(p.usedBlocks));
    printf("%-15s : %d\n", "Max Blocks", static_cast<int>(p.maxBlocks));
    printf("%-15s : %d\n", "Max Allocated", static_cast<int>(p.maxAllocated));
}

void get_meminfo(int)
{
    Exchange x(npc_mk_get_fb_meminfo(0), "npc_mk_get_fb_meminfo");
    if (!x.reply())
        return;
    const npc_fb_pool_t *pools = nullptr;
    const int status = npc_rd_get_fb_meminfo(x.reply(), &pools);
    // The pointer is tested before the status to tell two failures apart: no pool data at all is a
    // decoding error, while data with a nonzero status is an error reported by the NP.
    if (!pools)
        return undecoded("npc_rd_get_fb_meminfo");
    if (status != 0) {
        fprintf(stderr, "Error:MOSS does not ready. code=%d\n", status);
        return;
    }
    print_pool("Frame Header", pools[0]);
    printf("----------------------------\n");
    print_pool("Frame Buffer", pools[1]);
}

// A field of a controller's table: its name, offset and width in bytes.
struct Field {
    const char *name;
    size_t offset;
    size_t width;
};
// The printed label is the member's own name, so renaming a member in the NP structures changes
// the tool's output.
#define FIELD(type, member) {#member, offsetof(type, member), sizeof(type::member)}

// Prints each field in hexadecimal with two digits per byte: a 2-byte 0x5dc comes out as 05dc.
// Widths 4 and 2 are read whole and any other as a single byte, so a wider member needs a branch
// of its own.
void print_fields(const void *base, const Field *fields, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char *at = static_cast<const unsigned char *>(base) + fields[i].offset;
        uint32_t v = 0;
        if (fields[i].width == 4) {
            memcpy(&v, at, 4);
        } else if (fields[i].width == 2) {
            // Goes through a 16-bit variable because copying two bytes straight into v would put
            // them in its upper half on a big-endian host.
            uint16_t h;
            memcpy(&h, at, 2);
            v = h;
        } else {
            v = *at;
        }
        printf("%-18s: %0*lx\n", fields[i].name, static_cast<int>(2 * fields[i].width),
               static_cast<unsigned long>(v));
    }
}

// The fields print in the order of this table, which need not be their order in the structure.
const Field kSpecFields[] = {
    FIELD(npc_ph_devspec_t, rx_bd_base),   FIELD(npc_ph_devspec_t, tx_bd_base),
    FIELD(npc_ph_devspec_t, rx_bd_next),   FIELD(npc_ph_devspec_t, tx_bd_next),
    FIELD(npc_ph_devspec_t, tx_bd_ack),    FIELD(npc_ph_devspec_t, max_frame),
    FIELD(npc_ph_devspec_t, rx_frames),    FIELD(npc_ph_devspec_t, tx_frames),
    FIELD(npc_ph_devspec_t, shaping_rate), FIELD(npc_ph_devspec_t, shaping_burst),
    FIELD(npc_ph_devspec_t, mac_if_mode),  FIELD(npc_ph_devspec_t, recept_pause),
    FIELD(npc_ph_devspec_t, state),        FIELD(npc_ph_devspec_t, debug_mode),
};

// This table and kRamFields both index npc_ph_devregs_t, so get_reg prints two sections from one
// reply.
const Field kMacFields[] = {
    FIELD(npc_ph_devregs_t, maccfg1), FIELD(npc_ph_devregs_t, maccfg2),     FIELD(npc_ph_devregs_t, ipgifg),
    FIELD(npc_ph_devregs_t, hafdup),  FIELD(npc_ph_devregs_t, maxfrm),      FIELD(npc_ph_devregs_t, ifstat),
    FIELD(npc_ph_devregs_t, macstnaddr1), FIELD(npc_ph_devregs_t, macstnaddr2),
};

const Field kRamFields[] = {
    FIELD(npc_ph_devregs_t, rbase),  FIELD(npc_ph_devregs_t, tbase),     FIELD(npc_ph_devregs_t, mrblr),
    FIELD(npc_ph_devregs_t, maxflr), FIELD(npc_ph_devregs_t, minflr),    FIELD(npc_ph_devregs_t, pausetime),
    FIELD(npc_ph_devregs_t, rfcr),   FIELD(npc_ph_devregs_t, tfcr),      FIELD(npc_ph_devregs_t, retlim),
};

#undef FIELD

// The port number comes from main, already held to 1-4 by the form table. The heading is printed
// only once the reply is decoded, so a failure leaves stdout empty.
void get_sc(int e)
{
    Exchange x(npc_mk_get_ph_devspec(e), "npc_mk_get_ph_devspec");
    const npc_ph_devspec_t *s = nullptr;
    if (!x.reply())
        return;
    if (npc_rd_get_ph_devspec(x.reply(), &s) != 0)
        return undecoded("npc_rd_get_ph_devspec");
    printf("==== Ethernet Port %d Software Control Table ====\n", e);
    print_fields(s, kSpecFields, sizeof kSpecFields / sizeof kSpecFields[0]);
}

void get_reg(int e)
{
    Exchange x(npc_mk_get_ph_devregs(e), "npc_mk_get_ph_devregs");
    const npc_ph_devregs_t *r = nullptr;
    if (!x.reply())
        return;
    if (npc_rd_get_ph_devregs(x.reply(), &r) != 0)
        return undecoded("npc_rd_get_ph_devregs");
    printf("=== Ethernet Port %d Register & Parameter RAM ===\n", e);
    printf("--- MAC registers ---\n");
    print_fields(r, kMacFields, sizeof kMacFields / sizeof kMacFields[0]);
    printf("--- Parameter RAM ---\n");
    print_fields(r, kRamFields, sizeof kRamFields / sizeof kRamFields[0]);
}

// Prints two descriptors a row. NPC_BDS has to be even, since each pass also reads bd[i + 1].
void print_ring(const char *name, const npc_bd_t *bd)
{
    printf("%s\n", name);
    printf("[No] csr  leng bufp      [No] csr  leng bufp\n");
    for (int i = 0; i < NPC_BDS; i += 2)
        printf("[%2d] %04x %04x %08lx  [%2d] %04x %04x %08lx\n", i, bd[i].csr, bd[i].length,
               static_cast<unsigned long>(bd[i].bufp), i + 1, bd[i + 1].csr, bd[i + 1].length,
               static_cast<unsigned long>(bd[i + 1].bufp));
}

void get_bd(int e)
{
    Exchange x(npc_mk_get_ph_devbd(e), "npc_mk_get_ph_devbd");
    const npc_ph_devbd_t *b = nullptr;
    if (!x.reply())
        return;
    if (npc_rd_get_ph_devbd(x.reply(), &b) != 0)
        return undecoded("npc_rd_get_ph_devbd");
    printf("====== Ethernet Port %d Buffer Descriptor =======\n", e);
    print_ring("TxBD", b->tx);
    print_ring("RxBD", b->rx);
}

// ---- the form table --------------------------------------------------------

struct Form {
    const char *verb;
    const char *noun;
    // When false, lo and hi are not looked at and run gets 0.
    bool takes_number;
    int lo, hi;  // the number's range
    void (*run)(int n);
};

// No verb and noun pair occurs twice, so the order of the rows does not matter. The upper bound of
// "set mode" follows NPC_DEBUG_MODES, while the usage text spells out 0-5 and has to be kept in
// step by hand.
const Form kForms[] = {
    {"get", "mode", false, 0, 0, get_mode},
    {"set", "mode", true, 0, NPC_DEBUG_MODES - 1, set_mode},
    {"get", "counter", false, 0, 0, get_counter},
    {"start", "counter", false, 0, 0, start_counter},
    {"stop", "counter", false, 0, 0, stop_counter},
    {"get", "buff", false, 0, 0, get_buff},
    {"get", "meminfo", false, 0, 0, get_meminfo},
    {"get", "sc", true, 1, 4, get_sc},
    {"get", "reg", true, 1, 4, get_reg},
    {"get", "bd", true, 1, 4, get_bd},
};

}  // namespace

int main(int argc, char **argv)
{
    for (const Form &f : kForms) {
        // The word count is tested first, so argv[1] and argv[2] exist when they are compared. A
        // missing or extra word matches no form: "get sc" alone has 3 words instead of 4 and ends
        // in the usage with status 1.
        if (argc != (f.takes_number ? 4 : 3) || strcmp(argv[1], f.verb) != 0 || strcmp(argv[2], f.noun) != 0)
            continue;
        int n = 0;
        if (f.takes_number) {
            const auto v = tarn::read_dec(argv[3]);
            // The form is known by now, so a bad number counts as a failure of a listed form: "get
            // sc 9" prints the error line and exits 0.
            if (!v || *v < f.lo || *v > f.hi) {
                fprintf(stderr, "Error:invalid number\n");
                return 0;
            }
            n = *v;
        }
        f.run(n);
        return 0;
    }
    fputs(kUsage, stderr);
    return 1;
}
