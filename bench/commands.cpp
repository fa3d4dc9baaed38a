/*
 * Whole commands as the front end runs them: one process per sentence,
 * started without a shell. Each workload runs with tarnconfig and with
 * baselines that get the same arguments and do nothing: /bin/true (a
 * dynamically linked C program) and the static floor.
 */
#include "benchmarks.h"
#include "fixture.h"

namespace bench {

namespace {

enum class Program { Floor, True, Tarnconfig };

enum class Workload {
    Start,          /* a sentence of no words: the usage text, no database work */
    Sentence,       /* create and delete one port, the database otherwise empty */
    LoadedSentence, /* the same with the other 73 ports of a full configuration */
    Replay,         /* create, then delete, the seventy ports of the boot replay */
};

std::vector<Command> sentences_of(Workload w)
{
    std::vector<Command> s;
    if (w == Workload::Start) {
        s.push_back(tarnconfig({}));
    } else if (w == Workload::Replay) {
        for (int p : replay_ports())
            s.push_back(create_port({p, 1, "vif"}));
        for (int p : replay_ports())
            s.push_back(delete_port(p));
    } else {
        s.push_back(create_port({kSentencePort, 1, "vif"}));
        s.push_back(delete_port(kSentencePort));
    }
    return s;
}

void run_workload(benchmark::State &state, Program program, Workload w)
{
    OneCpu pin;
    std::vector<Command> sentences = sentences_of(w);
    std::vector<PortSpec> others;
    if (w == Workload::LoadedSentence)
        for (const PortSpec &p : full_ports())
            if (p.port != kSentencePort)
                others.push_back(p);

    if (program == Program::Tarnconfig) {
        /* One untimed pass checks that every sentence succeeds; the workloads
         * leave the database as they found it. */
        if (w != Workload::Start && (!load(state, others) || !run_checked(state, sentences)))
            return;
    } else {
        std::vector<Command> baseline;
        for (const Command &c : sentences)
            baseline.push_back(c.as(program == Program::True ? true_path() : floor_path()));
        sentences = baseline;
    }

    for (auto _ : state)
        if (!run_all(state, sentences))
            break;
    set_ops(state, sentences.size());

    if (program == Program::Tarnconfig)
        unload(state, others);
}

} // namespace

void register_command_benchmarks()
{
    struct Row {
        const char *name;
        Program program;
        Workload workload;
    };
    static const Row rows[] = {
        {"sentence/floor", Program::Floor, Workload::Sentence},
        {"sentence/true", Program::True, Workload::Sentence},
        {"start/tarnconfig", Program::Tarnconfig, Workload::Start},
        {"sentence/tarnconfig", Program::Tarnconfig, Workload::Sentence},
        {"sentence/tarnconfig_74_ports", Program::Tarnconfig, Workload::LoadedSentence},
        {"replay70/true", Program::True, Workload::Replay},
        {"replay70/tarnconfig", Program::Tarnconfig, Workload::Replay},
    };
    for (const Row &r : rows)
        configure(benchmark::RegisterBenchmark(r.name, [r](benchmark::State &state) {
            run_workload(state, r.program, r.workload);
        }));
}

} // namespace bench
