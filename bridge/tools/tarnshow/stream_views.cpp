// The stream views: the streams of a port, one stream in full, the stream
// list and the busy counters (plain text).
#include <cstdio>
#include <cstring>

#include "npc.h"
#include "npc_stream.h"
#include "show.h"

namespace tarnshow {
namespace {

constexpr int kStreamChunk = 16;   // stream records per listing call
constexpr int kStreamsPerPort = 256;

int stream_index(int port, int number) { return (port - 1) * kStreamsPerPort + (number - 1); }

const char *qos_word(unsigned type) { return type == 1 ? "wfq" : type == 2 ? "pq" : "unknown"; }

// The shaping of a stream: off without a maximum rate. In the port's list
// (brief) the maximum, and the minimum when there is one; in full both
// rates with their bursts and the NP's two words (the actual rate and the
// headroom above it) as the tokens.
void shaping(const tarnfdb_streaminfo_t &s, bool brief)
{
    auto &x = out();
    x.start_block("shaping");
    if (s.maxrate == 0) {
        x.leaf("mode", "off");
    } else if (brief) {
        x.leaf("mode", "on").leaff("max_rate", "%u", s.maxrate).leaff("max_burst", "%u", s.maxburst);
        if (s.minrate != 0)
            x.leaff("min_rate", "%u", s.minrate).leaff("min_burst", "%u", s.minburst);
    } else {
        x.leaf("mode", "on").leaff("min_rate", "%u", s.minrate).leaff("min_burst", "%u", s.minburst);
        x.leaff("min_token", "%u", s.np_info[0]).leaff("max_rate", "%u", s.maxrate);
        x.leaff("max_burst", "%u", s.maxburst).leaff("max_token", "%u", s.np_info[1]);
    }
    x.end();
}

void tosmap(const tarnfdb_streaminfo_t &s)
{
    auto &x = out();
    x.start_block("tosmap").leaff("valbit", "%x", s.tosmap);
    for (unsigned c = 0; c < 8; ++c)
        x.start_inline("map").leaff("class", "%u", c).leaff("tos", "%x", s.tos_value[c])
            .leaff("mask", "%x", s.tos_mask[c]).end();
    x.end();
}

// The drop settings of every class a queue serves: tail drop while a
// colour's bytes are 100/0/0/0, else RED with its thresholds.
void classes(const tarnfdb_streaminfo_t &s)
{
    auto &x = out();
    x.start_block("classes");
    for (unsigned c = 0; c < 8; ++c) {
        if (!(s.cls[c].np_flags & NPC_CLS_ACTIVE))
            continue;
        x.start_block("class").leaff("number", "%u", c);
        for (unsigned k = 0; k < 3; ++k) {
            const uint8_t *red = s.cls[c].red[k];
            x.start_block("color").leaf("name", color_word(k));
            if (red[0] == 100 && red[1] == 0 && red[2] == 0 && red[3] == 0) {
                x.leaf("drop_type", "taildrop");
            } else {
                x.leaf("drop_type", "wred").leaff("min_thresh", "%u", red[0]);
                x.leaff("max_thresh", "%u", red[1]).leaff("min_drop", "%u", red[2]);
                x.leaff("max_drop", "%u", red[3]);
            }
            x.end();
        }
        x.end();
    }
    x.end();
}

// The queue of every class: its length in bytes, its frame-buffer units as
// the maximum, the NP's value for the class, and its scheduling.
void queues(const tarnfdb_streaminfo_t &s, int si)
{
    auto &x = out();
    x.start_block("queues");
    for (unsigned c = 0; c < 8; ++c) {
        uint32_t q[6], err;
        if (tarnfdb_get_queue_info(si * 8 + int(c), q, &err) != 0)
            continue;
        x.start_block("queue").leaff("number", "%u", c).leaff("length", "%u", q[2]);
        x.leaff("qmax", "%u", q[1]).leaff("queued_size", "%u", s.cls[c].np_value);
        x.leaf("qos_type", qos_word(q[3]));
        if (q[3] == 1)
            x.leaff("priority", "%u", q[4]).leaff("ratio", "%u", q[5]);
        else if (q[3] == 2)
            x.leaff("priority", "%u", q[4]);
        x.end();
    }
    x.end();
}

// "<port>/<stream>" with a port from 1 and a stream 1-256.
bool read_stream_name(const char *word, int &port, int &number)
{
    const char *slash = std::strchr(word, '/');
    if (!slash || !read_number(std::string_view(word, size_t(slash - word)), port) ||
        !read_number(slash + 1, number))
        return false;
    return port >= 1 && number >= 1 && number <= kStreamsPerPort;
}

} // namespace

bool view_port_streams(int port)
{
    begin_data();
    auto &x = out();
    x.start_block("streams");
    for (int n = 1; n <= kStreamsPerPort; ++n) {
        tarnfdb_streaminfo_t s;
        uint32_t err;
        if (tarnfdb_get_stream_info(stream_index(port, n), &s, &err) != 0)
            continue;
        x.start_block("stream").leaff("id", "%d", n).leaf("qos_type", qos_word(s.qos_type));
        shaping(s, true);
        x.end();
    }
    x.end();
    end_data();
    return true;
}

bool view_stream_one(Words w)
{
    int port, number;
    if (!read_stream_name(w[2], port, number))
        return false;
    const int si = stream_index(port, number);
    tarnfdb_streaminfo_t s;
    uint32_t err = 0;
    if (tarnfdb_get_stream_info(si, &s, &err) != 0) {
        answer_ng(int(err), err == TARNFDB_E_NO_STREAM ? "Stream is not exist." : "Stream is not find.");
        return true;
    }
    begin_data();
    auto &x = out();
    x.start_block("stream").leaff("port_id", "%d", port).leaff("stream_id", "%d", number);
    x.leaf("qos_type", qos_word(s.qos_type)).leaff("priority", "%u", s.priority);
    shaping(s, false);
    tosmap(s);
    x.leaff("numof_queue", "%u", s.nactive);
    classes(s);
    queues(s, si);
    x.end();
    end_data();
    return true;
}

bool view_stream_all(Words)
{
    list_view<tarnfdb_streaminfo_t, tarnfdb_cursor_t>(kStreamChunk, "streams", tarnfdb_get_all_streaminfo,
                                                      [](const tarnfdb_streaminfo_t &s) {
        auto &x = out();
        x.start_block("stream").leaff("port_id", "%u", s.portno);
        x.leaff("stream_id", "%u", s.streamno % kStreamsPerPort + 1).leaf("qos_type", qos_word(s.qos_type));
        x.leaff("numof_queue", "%u", s.nactive);
        if (s.nactive > 0)
            x.leaff("qmax", "%u", s.units_sum).leaff("qsize", "%u", s.length_sum);
        shaping(s, false);
        x.end();
    });
    return true;
}

// Plain text: one row per stream number, an "Error:" row for a number the
// NP does not answer, and the listing goes on either way.
bool view_stream_busy(Words w)
{
    int first = 0, last = 0;
    if (std::strcmp(w[3], "all") != 0 && !read_number(w[3], first))
        return false;
    if (first == 0) {
        first = 1;
        last = kStreamsPerPort;
    } else {
        last = first;
    }
    std::puts("streamno   tmCount   BusyMin   BusyMax");
    std::puts("---------------------------------------");
    for (int n = first; n <= last; ++n) {
        uint32_t busy[3], err = 0;
        if (tarnfdb_get_stream_busy_info(n, busy, &err) == 0)
            std::printf("%8d   %08lx  %08lx  %08lx\n", n, static_cast<unsigned long>(busy[0]),
                        static_cast<unsigned long>(busy[1]), static_cast<unsigned long>(busy[2]));
        else
            std::printf("Error: streamno=%d, errCode=%d\n", n, int(err));
    }
    return true;
}

} // namespace tarnshow
