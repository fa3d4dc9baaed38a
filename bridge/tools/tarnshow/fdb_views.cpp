// The forwarding entries of a VLAN: written to a file of their own under
// /tmp, which the answer names.
#include <cstdio>
#include <memory>
#include <stdio_ext.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "fdb_file.h"
#include "show.h"

namespace tarnshow {
namespace {

// Entries per listing call: a full table (2048) in eight calls. A buffer
// for the whole table in one call costs more in fresh pages than the
// further calls do.
constexpr int kVlanFilChunk = 256;
// The file is written in pieces this large. A full table (about 290 KiB)
// takes some twenty writes; a buffer for the whole file costs more in fresh
// pages touched than it saves in calls.
constexpr size_t kFileBuffer = 16 * 1024;

// The file could not be created or written.
constexpr int kFileErrcode = 4001;
constexpr char kFileErrmsg[] = "fdb file not written.";

const char *static_flag_word(unsigned flag)
{
    switch (flag & 0x7F) {
    case 0: return "forward";
    case 1: return "local";
    case 2: return "local and flood";
    case 3: return "local and learning";
    case 4: return "discard";
    default: return "unknown";
    }
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// The document: the VLAN, its learned entries, then its static entries.
void write_entries(std::FILE *f, const Rope &rope, const char *name, int vid)
{
    tarn::xml::Writer x(f, tarn::xml::Style{1, 0});
    x.start_block("fdb").start_block("vlan").leaf("name", name).leaff("id", "%d", vid).end();
    x.start_block("entries").start_block("dynamic");
    auto learned = [vid](tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb) {
        return tarnfdb_get_all_dfil(vid, cur, rb);
    };
    for_each_listed<tarnfdb_filinfo_t, tarnfdb_filcursor_t>(rope, learned, [&](const tarnfdb_filinfo_t &e) {
        x.start_block("entry");
        mac_line(x, e);
        number_leaf(x, "port_id", e.port);
        number_leaf(x, "age", e.age);
        x.end();
    });
    x.end().start_block("static");
    auto kept = [vid](tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb) {
        return tarnfdb_get_all_sfil(vid, cur, rb);
    };
    for_each_listed<tarnfdb_filinfo_t, tarnfdb_filcursor_t>(rope, kept, [&](const tarnfdb_filinfo_t &e) {
        x.start_block("entry");
        mac_line(x, e);
        number_leaf(x, "port_id", e.port);
        x.leaf("owner", owner_word(e.fil_permit));
        x.leaf("flag", static_flag_word(e.fil_flag)).end();
    });
    x.end().end().end();
}

} // namespace

bool view_fdb_vlan(Words w)
{
    int vid = 0;
    uint32_t err = 0;
    if (tarnfdb_get_vid(w[3], &vid, &err) != 0) {
        answer_ng(int(err), "vlan info none.");
        return true;
    }
    Rope rope(kVlanFilChunk, sizeof(tarnfdb_filinfo_t));
    if (!rope.ok()) {
        answer_no_buffer();
        return true;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    sweep_fdb_files(now.tv_sec, geteuid());
    std::string name;
    const int fd = create_fdb_file(now, name);
    std::unique_ptr<std::FILE, FileCloser> f(fd >= 0 ? fdopen(fd, "w") : nullptr);
    if (!f) {
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
        }
        answer_ng(kFileErrcode, kFileErrmsg);
        return true;
    }
    std::unique_ptr<char[]> buffer(new char[kFileBuffer]);
    std::setvbuf(f.get(), buffer.get(), _IOFBF, kFileBuffer);
    __fsetlocking(f.get(), FSETLOCKING_BYCALLER); // one thread: no lock per piece
    write_entries(f.get(), rope, w[3], vid);
    // A file cut short (a full /tmp) is no answer: it goes, and NG says so.
    const bool written = std::fflush(f.get()) == 0 && !std::ferror(f.get());
    if (std::fclose(f.release()) != 0 || !written) {
        unlink(name.c_str());
        answer_ng(kFileErrcode, kFileErrmsg);
        return true;
    }
    out().start_block("response").leaf("result", "OK");
    out().start("data").attribute("file", name).end_empty();
    out().end();
    return true;
}

} // namespace tarnshow
