// Library operations killed at every point inside their sections: each
// journal append and each semaphore operation (kill_sweep.h).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "blocks/journal.h"
#include "kill_sweep.h"
#include "tarnfdb_classify.h"
#include "tarnfdb_sentence.h"
#include "tarnfdb_vlan.h"

using namespace tarn::db;

namespace {

// A named operation of a sweep table.
struct Step {
    const char *what;
    // Answers 0 on success. Any other value makes the child exit with 1, which fails the sweep in
    // its unkilled first run.
    std::function<int()> op;
};

// Several operations as one sentence: killed anywhere, all or none stand.
int in_sentence(const std::function<int()> &ops)
{
    // The sentence is closed even when an operation inside it failed, and the result is handed on
    // only after that.
    tarnfdb_begin_sentence();
    const int rc = ops();
    tarnfdb_end_sentence();
    return rc;
}

// Gives sweep() its runner: a forked child performs the operation on the database that the test
// process also sees, and the parent turns the way the child ended into the answer sweep() expects.
// The steps of a table build on one another, because each sweep leaves its change in place.
class KillTest : public tarn::test::KillSweep {
protected:
    // Each operation runs in a child of the test.
    void sweep_op(const Step &s)
    {
        sweep(s.what, [&](uint32_t k, uint32_t *points) {
            // The number of points is known only in the child, and an exit status carries just
            // eight bits, so it comes back through a pipe.
            int fds[2];
            if (pipe(fds) != 0)
                return -1;
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                // Set after the fork, so the test process itself is never the one to be killed.
                // With k = 0 the operation runs to its end.
                set_kill_at(k);
                const int rc = s.op();
                // Reached only by a child that was not killed; a killed one writes nothing.
                const uint32_t n = kill_points();
                (void)!write(fds[1], &n, sizeof n);
                // _exit skips the exit handlers and the stdio buffers inherited from the test
                // process, so buffered test output is not printed a second time.
                _exit(rc == 0 ? 0 : 1);
            }
            // The parent has to give up its own write end before reading: a pipe reports end of
            // file only when no writer is left, and read() would otherwise hang after a killed
            // child.
            close(fds[1]);
            uint32_t n = 0;
            // A killed child leaves a read of 0 bytes, and `points` is then not touched.
            if (read(fds[0], &n, sizeof n) == sizeof n && points)
                *points = n;
            close(fds[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            // The signal number goes back unchanged because sweep() insists on SIGKILL: a crash
            // with SIGSEGV, say, fails the sweep instead of passing for the intended kill.
            if (WIFSIGNALED(status))
                return WTERMSIG(status);
            // A refused operation becomes -1, which cannot be mistaken for a signal number, as
            // those are positive.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
        });
    }
};

// Written by the operations but not looked at here. Each child writes its own copy after the fork,
// so the parent's value says nothing about a swept step.
uint32_t err;

// One life of a port, a VLAN and a protocol group, from creation to deletion. The order matters: a
// member needs its port and VLAN first, and a step that fails leaves the later ones without the
// state they start from.
TEST_F(KillTest, PortAndVlanOperationsSurviveAKillAtAnyPoint)
{
    // The byte sums are 0xFF and 0x100, and a bucket is the low eight bits of the sum, so the two
    // addresses fall into buckets 0xFF and 0.
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    const Step steps[] = {
        {"create ether port", [] { return tarnfdb_create_port(3, 3, TARNFDB_PT_ETHER, &err); }},
        {"create vif port", [] { return tarnfdb_create_port(101, 0, TARNFDB_PT_VIF, &err); }},
        {"add local entry", [&] { return tarnfdb_create_lfil(3, mac, 0, 2, &err); }},
        {"create VLAN", [] {
             // The VID goes in through a pointer and so needs a variable; being local to the
             // closure, it starts at 10 in each run.
             int vid = 10;
             return tarnfdb_create_vlan("ten", &vid, &err);
         }},
        {"add untagged member", [] { return tarnfdb_add_port_to_vlan(10, 3, 0, 0x8100, 0, 0, &err); }},
        {"add static entry", [&] { return tarnfdb_create_sfil(10, mac, 3, 0, 2, &err); }},
        {"add second static entry", [&] { return tarnfdb_create_sfil(10, mac2, 3, 0, 2, &err); }},
        {"delete static entry", [&] { return tarnfdb_delete_sfil(10, mac2, 2, &err); }},
        {"limit user entries", [] { return tarnfdb_set_fdb_userarea(100, &err); }},
        {"add tagged member", [] { return tarnfdb_add_port_to_vlan(10, 101, 1, 0x8100, 0, 0, &err); }},
        {"remove tagged member", [] { return tarnfdb_rem_port_from_vlan(10, 101, &err); }},
        {"remove untagged member", [] { return tarnfdb_rem_port_from_vlan(10, 3, &err); }},
        {"create protocol group", [] { return tarnfdb_create_protgroup(2, &err); }},
        {"add EtherType", [] { return tarnfdb_add_prot_to_group(0x0800, 2, &err); }},
        {"add protocol member", [] { return tarnfdb_add_port_to_vlan(10, 3, 0, 0x8100, 1, 2, &err); }},
        {"remove protocol member", [] { return tarnfdb_rem_port_from_vlan(10, 3, &err); }},
        {"remove EtherType", [] { return tarnfdb_remove_prot_from_group(0x0800, 2, &err); }},
        {"delete protocol group", [] { return tarnfdb_delete_protgroup(2, &err); }},
        {"delete VLAN", [] { return tarnfdb_delete_vlan(10, &err); }},
        {"delete vif port", [] { return tarnfdb_delete_port(101, &err); }},
        {"delete ether port", [] { return tarnfdb_delete_port(3, &err); }},
    };
    // A failed ASSERT inside sweep() leaves only that sweep; the loop still goes on to the next
    // step.
    for (const auto &s : steps)
        sweep_op(s);
}

// Port 3 and VLAN 10 are set up in the test process, outside any sweep, and the ASSERTs stop the
// test if that fails. The table then changes port settings and builds, alters and removes a
// stream, a queue, a classify profile and a mirror.
TEST_F(KillTest, PortSettingsAndQosOperationsSurviveAKillAtAnyPoint)
{
    // Stream 512 is stream 1 of port 3, queue 4097 its class 1.
    ASSERT_EQ(tarnfdb_create_port(3, 3, TARNFDB_PT_ETHER, &err), 0);
    int vid = 10;
    ASSERT_EQ(tarnfdb_create_vlan("ten", &vid, &err), 0);
    ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 3, 0, 0x8100, 0, 0, &err), 0);
    tarnfdb_portpart_t part{};
    part.pri = 5;
    // The value for the learning bit that the last mask of the first step selects; with p_flag at
    // zero the same mask would take learning away from the port.
    part.p_flag = TARNFDB_PF_LEARN;
    // Entry i holds 7 - i, so the eight values all differ and none equals its index.
    const uint32_t map[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    const uint32_t tos[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tarnfdb_clsline_t line{};
    // The same line is added to profile 4 twice, so after one is removed there is still one left
    // for the step that removes every line.
    line.stream = 512;
    line.cls = 1;
    const uint32_t ext[4] = {0x00100004, 0, 0, 0};
    // The order carries the preconditions. The queue is taken out of stream 512 and added again so
    // that its deletion is swept while it is still in a stream, and the profile and the stream are
    // unbound before they are deleted.
    const Step steps[] = {
        {"set port priority and mode", [&] {
             return tarnfdb_set_param_to_port(3, &part, 300, 0,
                                              TARNFDB_SP_PRI | TARNFDB_SP_MODE | TARNFDB_SP_AGING,
                                              TARNFDB_PF_LEARN, &err);
         }},
        {"set class policing", [] { return tarnfdb_set_port_class_policing(3, 2, 1000, 64, 1, &err); }},
        {"set CoS map", [&] { return tarnfdb_set_port_cosmap(3, 0xFF, map, &err); }},
        {"set bandwidth mode", [] { return tarnfdb_set_port_bandwidth_calc_mode(3, 1, &err); }},
        {"set default class", [] { return tarnfdb_set_default_class(3, 1, 2, 1, &err); }},
        {"forward a link frame", [] { return tarnfdb_set_port_link_frames(3, 2, 1, &err); }},
        {"discard a link frame", [] { return tarnfdb_set_port_link_frames(3, 2, 0, &err); }},
        {"set link mode and dependence", [] {
             return in_sentence([] {
                 // `|` makes both calls whatever the first answers, and gives non-zero if either
                 // fails. C++ does not fix which operand runs first, so the calls must not depend
                 // on each other's order.
                 return tarnfdb_set_link_mode(3, 2, &err) | tarnfdb_set_link_depend(3, 2, 0x6, &err);
             });
         }},
        {"enable port", [] { return tarnfdb_enable_port(3, &err); }},
        {"disable port", [] { return tarnfdb_disable_port(3, &err); }},
        {"set VLAN flags in one sentence", [] {
             return in_sentence([] {
                 // Four settings under one sentence: a kill between two calls has to take back
                 // those already made, since sweep() accepts no state with, say, two of the four
                 // in place.
                 return tarnfdb_set_vlan_sld(10, 1, &err) | tarnfdb_set_vlan_learninglimit(10, 50, &err) |
                        tarnfdb_set_vlan_ignore_fdb(10, 1, &err) |
                        tarnfdb_set_vlan_learning_off(10, 1, &err);
             });
         }},
        {"set ether shaping", [] { return tarnfdb_set_ph_shaping(3, 100000, 4096, &err); }},
        {"create stream", [] { return tarnfdb_create_stream(512, &err); }},
        {"bind stream to port", [] { return tarnfdb_add_stream_to_port(512, 3, 1, &err); }},
        {"set stream QoS type", [] { return tarnfdb_set_qostype_in_stream(512, 1, 100, 10, &err); }},
        {"set stream shaping", [] { return tarnfdb_set_shaping_in_stream(512, 1000, 64, 5000, 128, &err); }},
        {"share ether rate", [] { return tarnfdb_stream_shaping_rate_update(3, &err); }},
        {"set stream priority", [] { return tarnfdb_set_stream_priority(512, 3, &err); }},
        {"set stream TOS map", [&] { return tarnfdb_set_stream_tosmap(512, 0x3, tos, tos, &err); }},
        {"set RED", [] { return tarnfdb_set_red_in_stream(512, 1, 2, 10, 20, 30, 40, &err); }},
        {"create queue", [] { return tarnfdb_create_queue(4097, 64, 4096, &err); }},
        {"add queue to stream", [] { return tarnfdb_add_queue_to_stream(4097, 512, 1, 1, 2, 3, &err); }},
        {"set queue scheduling", [] { return tarnfdb_set_queue_qos(4097, 512, 4, 5, &err); }},
        {"set queue size", [] { return tarnfdb_set_queue_size(4097, 512, 1, 128, 8192, &err); }},
        {"remove queue from stream", [] { return tarnfdb_rem_queue_from_stream(4097, 512, 1, &err); }},
        {"add queue to stream again", [] { return tarnfdb_add_queue_to_stream(4097, 512, 1, 2, 1, 0, &err); }},
        {"delete queue in a stream", [] { return tarnfdb_delete_queue(4097, &err); }},
        {"create classify profile", [] { return tarnfdb_create_classify_profile(4, &err); }},
        {"add classify line", [&] { return tarnfdb_add_classify_action_to_profile(4, 0, &line, &err); }},
        {"insert classify line", [&] { return tarnfdb_add_classify_action_to_profile(4, 1, &line, &err); }},
        {"bind profile", [&] { return tarnfdb_add_classify_profile_to_pv(4, 3, 10, ext, &err); }},
        {"unbind profile", [] { return tarnfdb_rem_classify_profile_from_pv(3, 10, &err); }},
        {"remove classify line", [] { return tarnfdb_rem_classify_action_from_profile(4, 1, &err); }},
        {"remove every classify line", [] { return tarnfdb_rem_classify_all_from_profile(4, &err); }},
        {"delete classify profile", [] { return tarnfdb_delete_classify_profile(4, &err); }},
        {"create mirror", [] { return tarnfdb_create_mirror(1, &err); }},
        {"set mirror source", [] { return tarnfdb_set_mirror_source(1, TARNFDB_MS_PORT_IN, 3, 0, &err); }},
        {"set mirror destination", [] { return tarnfdb_set_mirror_dest(1, 4, &err); }},
        {"set mirror classify", [] { return tarnfdb_set_mirror_classify(1, 512, 1, 0, &err); }},
        {"set mirror tag", [] { return tarnfdb_set_mirror_tag(1, 1, 0x8100, 20, &err); }},
        {"enable mirror", [] { return tarnfdb_enable_mirror(1, &err); }},
        {"disable mirror", [] { return tarnfdb_disable_mirror(1, &err); }},
        {"delete mirror", [] { return tarnfdb_delete_mirror(1, &err); }},
        {"unbind stream", [] { return tarnfdb_rem_stream_from_port(512, 3, 1, &err); }},
        {"delete stream", [] { return tarnfdb_delete_stream(512, &err); }},
    };
    // What the settings do is not checked here; a sweep judges only success, the walker's verdict
    // and the bytes of the database.
    for (const auto &s : steps)
        sweep_op(s);
}

} // namespace
