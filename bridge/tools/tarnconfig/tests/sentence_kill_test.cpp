/*
 * Whole tarnconfig sentences killed at every point inside their sections
 * (kill_sweep.h): a corpus that touches every command family, run in order,
 * each sentence as a process of its own (tarnconfig_killable, which arms
 * the kill point from $TARN_KILL_AT). After each kill the next process must
 * enter at once, the walker must accept the database, and the database must
 * be as before the sentence or as after it, never in between: a port with
 * part of its reserved entries, a stream created but not bound. The batch
 * form (tarnconfig -f) is killed the same way: the database must then be as
 * after the last sentence it answered, or the one it was in.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kill_sweep.h"
#include "support/program.h"

namespace {

// Every family: ports and their settings, ether shaping, streams, queues,
// VLANs, protocol groups, forwarding entries, classify lists, mirrors, and
// the deletions. Each sentence answers OK from the state the ones before it
// left.
const char *const kCorpus[] = {
    "create port 1 npport 1 portType ether",
    "create port 2 npport 2 portType ether",
    "create port 101 npport 0 portType vif",
    "set port 1 aging 300",
    "set port 1 class_policing class 1 on rcolor red rate 100 burst 10",
    "set port 1 cosmap bit f0 val 01234567",
    "set port 1 default_class 1/2/green",
    "set port 1 link_frame bpdu forward",
    "set port 1 bandwidth frame_gap",
    "enable port 2",
    "set ether 1 shaping on rate 100000 burst 16",
    "create stream 1/1 qostype wfq",
    "set stream 1/1 shaping on rate 10000-60000 burst 8-16",
    "set stream 1/1 priority 2",
    "set stream 1/1 tosmap b8/fc,,,,,,,",
    "create queue 1/1/-",
    "set queue 1/1/7 pri 7 ratio 4",
    "set queue 1/1/0 queue_length 300000",
    "set queue 1/1/5 color yellow drop_type wred thresh 40-90 drop 10-50",
    "create stream 1/2 qostype pq",
    "create queue 1/2/5",
    "delete queue 1/2/5",
    "delete stream 1/2",
    "create vlan office vid 10",
    "create vlan voice vid 20",
    "create protgroup 1",
    "add protocol 0800 to protgroup 1",
    "add port 1 to vlan office tag off",
    "add port 2 to vlan office tag on",
    "add port 2 to vlan voice tag off protgroup 1",
    "add port 101 to vlan voice tag off",
    "set vlan voice learninglimit 500",
    "set vlan all simple_loop_detection on",
    "set vlan office learning off",
    "set vlan voice ignorefdb on",
    "create sfdbentry 00:00:5e:00:01:0a in vlan office port 2",
    "create lfdbentry 02:00:00:00:01:01 in port 101 local",
    "delete sfdbentry 00:00:5e:00:01:0a in vlan office",
    "delete lfdbentry 02:00:00:00:01:01 in port 101",
    "delete dfdbentry all in vlan office",
    "create clslist 1",
    "add classify 2/5/green normal - 192.168.10.0/24 - tcp 80 - - - - - to clslist 1",
    "add classify 4/7/green normal 10.0.0.1 - - - - - - 6-7 - 14/ff,20/f0 to clslist 1 line 1",
    "add clslist 1 to port 1 vlan office 23/1,26/4",
    "create mirror 1",
    "set mirror 1 source port 1 in vlan office",
    "set mirror 1 dest port 2",
    "set mirror 1 classify 1/7/green",
    "set mirror 1 tag on vid 100",
    "enable mirror 1",
    "disable mirror 1",
    "delete mirror 1",
    "remove clslist 1 from port 1 vlan office",
    "remove classify from clslist 1 line 1",
    "remove classify from clslist 1 line all",
    "delete clslist 1",
    "remove port 101 from vlan voice",
    "remove port 2 from vlan voice",
    "remove protocol 0800 from protgroup 1",
    "delete protgroup 1",
    "delete vlan voice",
    "remove port 1 from vlan office",
    "remove port 2 from vlan office",
    "delete vlan office",
    "delete queue 1/1/-",
    "delete stream 1/1",
    "delete port 101",
    "delete port 2",
};

std::vector<std::string> words_of(const char *sentence)
{
    std::istringstream in(sentence);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

class SentenceKillTest : public tarn::test::KillSweep {
protected:
    // Sweeps the sentence run by tarnconfig_killable; the points it passed
    // come back through its report file.
    void sweep_sentence(const char *sentence)
    {
        const std::vector<std::string> words = words_of(sentence);
        const std::string report = "/tmp/kill-points";
        sweep(sentence, [&](uint32_t k, uint32_t *points) {
            setenv("TARN_KILL_AT", std::to_string(k).c_str(), 1);
            setenv("TARN_KILL_REPORT", report.c_str(), 1);
            remove(report.c_str());
            const tarn::test::Result r = tarn::test::run_program("tarnconfig_killable", words);
            if (points) {
                std::ifstream(report) >> *points;
                EXPECT_NE(r.out.find("<result>OK</result>"), std::string::npos)
                    << sentence << " answered:\n" << r.out;
            }
            return r.signal ? r.signal : r.status == 0 ? 0 : -1;
        });
    }
};

TEST_F(SentenceKillTest, EverySentenceStandsOrFallsWhole)
{
    for (const char *sentence : kCorpus)
        sweep_sentence(sentence);
}

// A batch of sentences of every kind of change (a port with its reserved
// entries, a stream and its queues, a membership, an entry, a classify
// binding, deletions), run by one process and killed at its kill points.
const char *const kBatch[] = {
    "create port 1 npport 1 portType ether",
    "create port 2 npport 2 portType ether",
    "create stream 1/1 qostype wfq",
    "create queue 1/1/-",
    "create vlan office vid 10",
    "add port 2 to vlan office tag on",
    "create sfdbentry 00:00:5e:00:01:0a in vlan office port 2",
    "create clslist 1",
    "add classify 2/5/green normal - 192.168.10.0/24 - tcp 80 - - - - - to clslist 1",
    "add clslist 1 to port 2 vlan office 23/1,26/4",
    "remove clslist 1 from port 2 vlan office",
    "remove port 2 from vlan office",
    "delete queue 1/1/-",
    "delete stream 1/1",
    "delete port 1",
};

TEST_F(SentenceKillTest, BatchStopsAfterItsLastWholeSentence)
{
    const std::string file = "/tmp/kill-batch.tarn", report = "/tmp/kill-points";
    std::vector<Image> after = {take()}; // after[j]: the first j sentences done
    std::string lines;
    for (const char *sentence : kBatch) {
        unsetenv("TARN_KILL_AT");
        const tarn::test::Result r = tarn::test::run_program("tarnconfig_killable", words_of(sentence));
        ASSERT_NE(r.out.find("<result>OK</result>"), std::string::npos) << sentence << " answered:\n" << r.out;
        after.push_back(take());
        lines += std::string(sentence) + "\n";
    }
    std::ofstream(file) << lines;
    const size_t n = std::size(kBatch);
    // Answers the number of sentences answered OK, the ending signal in `signal`.
    auto batch = [&](uint32_t k, uint32_t *points, int *signal) {
        put(after[0]);
        setenv("TARN_KILL_AT", std::to_string(k).c_str(), 1);
        setenv("TARN_KILL_REPORT", report.c_str(), 1);
        remove(report.c_str());
        const tarn::test::Result r = tarn::test::run_program("tarnconfig_killable", {"-f", file});
        if (points)
            std::ifstream(report) >> *points;
        *signal = r.signal;
        size_t answered = 0;
        for (size_t at = r.out.find("<result>OK</result>"); at != std::string::npos;
             at = r.out.find("<result>OK</result>", at + 1))
            answered++;
        return answered;
    };
    uint32_t points = 0;
    int signal = 0;
    ASSERT_EQ(batch(0, &points, &signal), n);
    ASSERT_EQ(signal, 0);
    ASSERT_TRUE(holds(after[n])) << "the batch left another database than its sentences run one by one";
    for (uint32_t k = 1; k <= points; k++) {
        if (!sampled(k, points))
            continue;
        const size_t answered = batch(k, nullptr, &signal);
        ASSERT_EQ(signal, SIGKILL) << "not killed at " << k;
        alarm(20); // a section still held would hang here
        unsigned summary[4];
        const bool entered = tarnfdb_get_summary(summary) == 0;
        alarm(0);
        const bool whole = answered <= n && (holds(after[answered]) || (answered < n && holds(after[answered + 1])));
        const std::string verdict = integrity();
        count(true, !entered || !whole || !verdict.empty());
        EXPECT_TRUE(entered && whole && verdict.empty())
            << "killed at " << k << " of " << points << " after " << answered << " answers: "
            << (!entered ? "no summary" : !whole ? "not as after the last whole sentence" : verdict);
    }
    put(after[n]);
    unsetenv("TARN_KILL_AT");
}

} // namespace
