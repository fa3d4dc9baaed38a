// queueadm: the NP's queues, one command per run.
//
//   queueadm -c <qno> <qmax> | -d <qno>
//            | -a <qno> <streamno> <class> <qostype> <pri> [<ratio>]
//            | -r <qno> <streamno> <class>
//            | -l <qno> <qlen> [<streamno> <classno>]
//            | -E <qno> <streamno> <pri> [<ratio>]

#include "optool.h"

namespace {

using nptool::number;
using nptool::Params;
using nptool::Words;

// Creates, deletes, resizes and schedules NP queues, one command per run. The readers turn words
// into numbers at agreed slots of p.v, and the builders pick them up from there after nptool::run
// has accepted the whole command line. A queue's size travels both as a count of frame buffers and
// as bytes, tied together by kUnit. Removing a queue from a class has no builder call of its own:
// -r sends the add command with zeros for qostype, pri and ratio.
constexpr int32_t kUnit = 64;             // bytes of a frame buffer
// This is 2^26 - 1: times 64 it is 4294967232, while one more would make exactly 2^32.
constexpr int32_t kMaxQmax = 67108863;    // the most frame buffers whose bytes fit 32 bits
constexpr int32_t kMinQlen = 1536;
constexpr int32_t kAnyStream = 65535;     // stream and class of -l when absent

const char kUsage[] =
    "Usage: queueadm <options> ...\n"
    "  -c <qno> <qmax>                                        : create a queue of qmax frame buffers\n"
    "  -d <qno>                                               : delete a queue\n"
    "  -a <qno> <streamno> <class> <qostype> <pri> [<ratio>]  : add the queue to a stream's class\n"
    "                                                           (qostype 1 weighted, with its ratio; 2 priority)\n"
    "  -r <qno> <streamno> <class>                            : remove the queue from a stream's class\n"
    "  -l <qno> <qlen> [<streamno> <classno>]                 : set the queue's length (bytes, a multiple of 64,\n"
    "                                                           at least 1536)\n"
    "  -E <qno> <streamno> <pri> [<ratio>]                    : set the queue's priority (0-7) and ratio (1-8)\n";

bool read_create(const Words &w, Params &p) { return number(w.word[0], 1, kMaxQmax, p.v[0]); }

npc_cmd_t *build_create(const Params &p)
{
    return npc_mk_create_queue(p.object, static_cast<uint32_t>(p.v[0]), static_cast<uint32_t>(kUnit * p.v[0]));
}

// v: streamno, class, qostype, pri, ratio (0 for qostype 2).
bool read_add(const Words &w, Params &p)
{
    // Class and qostype are range-checked here; streamno and pri may be any 32-bit number and go
    // to the NP as given.
    if (!number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]) || !number(w.word[1], 0, 7, p.v[1]) ||
        !number(w.word[2], 1, 2, p.v[2]) || !number(w.word[3], INT32_MIN, INT32_MAX, p.v[3]))
        return false;
    // The table lets four or five words through, so the count that suits the qostype is settled
    // here. Type 2 refuses a ratio and leaves p.v[4] at the 0 that run put there; type 1 insists
    // on one.
    if (p.v[2] == 2)
        return w.count == 4;
    return w.count == 5 && number(w.word[4], INT32_MIN, INT32_MAX, p.v[4]);
}

bool read_remove(const Words &w, Params &p)
{
    return number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]) && number(w.word[1], 0, 7, p.v[1]);
}

// v: qlen, streamno, classno.
bool read_qlen(const Words &w, Params &p)
{
    // Two words would be a stream without its class. A length of 1536 passes as 24 * 64, 1472 is a
    // multiple of 64 but too short, and 1550 is long enough but no multiple.
    if (w.count == 2 || !number(w.word[0], kMinQlen, INT32_MAX, p.v[0]) || p.v[0] % kUnit != 0)
        return false;
    // Set before the optional words are read, so a lone length goes out with 65535 for both.
    p.v[1] = p.v[2] = kAnyStream;
    return w.count == 1 ||
           (number(w.word[1], INT32_MIN, INT32_MAX, p.v[1]) && number(w.word[2], INT32_MIN, INT32_MAX, p.v[2]));
}

npc_cmd_t *build_qlen(const Params &p)
{
    // The division is exact because read_qlen refused other lengths: 8192 goes out as 128 buffers
    // and 8192 bytes.
    return npc_mk_set_qmax(p.object, p.v[1], p.v[2], static_cast<uint32_t>(p.v[0] / kUnit),
                           static_cast<uint32_t>(p.v[0]));
}

// v: streamno, pri, ratio (1 when absent).
bool read_esparam(const Words &w, Params &p)
{
    // The default comes first; number overwrites it only when a third word is present and within 1
    // to 8.
    p.v[2] = 1;
    return number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]) && number(w.word[1], 0, 7, p.v[1]) &&
           (w.count == 2 || number(w.word[2], 1, 8, p.v[2]));
}

const nptool::Option kOptions[] = {
    {'c', 1, 1, "qa_create_queue", read_create, build_create, nullptr},
    {'d', 0, 0, "qa_delete_queue", nptool::no_args, [](const Params &p) { return npc_mk_delete_queue(p.object); },
     nullptr},
    {'a', 4, 5, "qa_add_queue", read_add,
     [](const Params &p) { return npc_mk_add_queue(p.object, p.v[0], p.v[1], p.v[2], p.v[3], p.v[4]); }, nullptr},
    {'r', 2, 2, "qa_remove_queue", read_remove,
     [](const Params &p) { return npc_mk_add_queue(p.object, p.v[0], p.v[1], 0, 0, 0); }, nullptr},
    {'l', 1, 3, "qa_set_qlen", read_qlen, build_qlen, nullptr},
    {'E', 2, 3, "qa_set_esparam", read_esparam,
     [](const Params &p) { return npc_mk_set_esparam(p.object, p.v[0], p.v[1], p.v[2]); }, nullptr},
};

const nptool::Tool kTool = {kUsage, "queueadm:command fail(%d)\n", kOptions, sizeof kOptions / sizeof kOptions[0]};

}  // namespace

int main(int argc, char **argv) { return nptool::run(kTool, argc, argv); }
