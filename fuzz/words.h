/*
 * The inputs of the fuzz targets of command words: sentences, one a line,
 * whose words are separated by spaces or NUL bytes, turned into the argv
 * each would be run with.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class Sentences {
public:
    /* At most `max_sentences` lines of `lines`, each at most `max_words`
     * words after `argv0`. */
    Sentences(std::string_view lines, const char *argv0, std::size_t max_sentences = 8, std::size_t max_words = 64)
    {
        for (std::size_t start = 0; start <= lines.size() && texts_.size() < max_sentences;) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string_view::npos)
                end = lines.size();
            texts_.emplace_back(lines.substr(start, end - start));
            start = end + 1;
        }
        // Every text is in place before pointers into it are taken.
        for (std::string &text : texts_) {
            for (char &c : text)
                if (c == ' ')
                    c = '\0';
            std::vector<char *> argv{const_cast<char *>(argv0)};
            for (std::size_t start = 0; start <= text.size() && argv.size() <= max_words;) {
                argv.push_back(text.data() + start);
                std::size_t end = text.find('\0', start);
                start = (end == std::string::npos ? text.size() : end) + 1;
            }
            if (text.empty())
                argv.pop_back(); /* no words at all */
            argv_.push_back(argv);
        }
    }

    std::size_t size() const { return argv_.size(); }
    /* Sentence i's argv (argv0 first) and its count; a null pointer ends
     * it, as in a program's argv. */
    char **argv(std::size_t i) { return with_end(i).data(); }
    int argc(std::size_t i) const { return static_cast<int>(argv_[i].size()); }

private:
    std::vector<char *> &with_end(std::size_t i)
    {
        if (ended_.size() <= i)
            ended_.resize(argv_.size());
        ended_[i] = argv_[i];
        ended_[i].push_back(nullptr);
        return ended_[i];
    }

    std::vector<std::string> texts_;
    std::vector<std::vector<char *>> argv_;
    std::vector<std::vector<char *>> ended_;
};

}  // namespace fuzz
