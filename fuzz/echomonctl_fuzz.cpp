/*
 * Fuzz target for echomonctl's words: the command's own source, its main
 * renamed, run on each sentence of the input against the real keepalive
 * store (in the test sandbox, where the store is its own).
 *
 * Input: up to eight sentences, one a line, whose words (options, command
 * and arguments) are separated by spaces or NUL bytes. The store is made
 * afresh ("init") before each input. Answers go to /dev/null; what is
 * checked is that no sentence ends the process or does anything undefined,
 * and that the store can still be opened after every sentence.
 */
#include "words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define main echomonctl_main
#include "src/main.cpp"
#undef main

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char init[] = "init";
    char *fresh[] = {const_cast<char *>("echomonctl"), init, nullptr};
    echomonctl_main(2, fresh);
    fuzz::Sentences sentences(std::string_view(reinterpret_cast<const char *>(data), size), "echomonctl");
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        echomonctl_main(sentences.argc(k), sentences.argv(k));
        if (echomonshm_whole_open(1) == 0)
            std::abort();
        echomonshm_close();
    }
    return 0;
}
