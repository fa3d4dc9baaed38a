// Where the registry lives and how one of its lines is written.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace tarn::vigil {

inline constexpr const char *kDir = "/var/run/vigil";
inline constexpr const char *kFile = "/var/run/vigil/registry";
inline constexpr const char *kTemp = "/var/run/vigil/registry.tmp";
inline constexpr const char *kLock = "/var/run/vigil/registry.lock";

inline constexpr std::size_t kKindMax = 64;
inline constexpr std::size_t kNameMax = 256;
// An escaped byte takes at most four; a line is kind, name, value, blanks
// and the line end.
inline constexpr std::size_t kLineMax = 4 * (kKindMax + kNameMax) + 32;

// A log larger than this, and than twice its size at the last compaction, is
// compacted by the writer that finds it so.
inline constexpr off_t kCompactMin = 16 * 1024;

// The live registrations of the log, in their order. Kept in plain
// malloc'd arrays: the commands that append to the log also compact it, and
// they start without the C++ runtime's containers.
class Registrations {
public:
    Registrations() = default;
    ~Registrations();
    Registrations(const Registrations &) = delete;
    Registrations &operator=(const Registrations &) = delete;

    // Reads the log at its path (a missing one holds nothing) or from `fd`;
    // false when it could not be read whole (or memory ran out).
    bool read();
    bool read(int fd);
    // Hands each live registration to `visit(std::string_view key, int
    // value)`: the escaped "kind name" and the value.
    template <class Visit>
    void each(Visit visit) const
    {
        for (std::size_t i = 0; i < count_; ++i)
            if (!entries_[i].removed)
                visit(key_of(entries_[i]), entries_[i].value);
    }

private:
    struct Entry {
        std::size_t key; // offset in keys_
        std::size_t len;
        int value;
        bool removed;
    };
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::string_view key_of(const Entry &e) const { return {keys_ + e.key, e.len}; }
    // The slot of `key` in the index: the one naming its entry, else the
    // free one where it would go.
    std::size_t slot_of(std::string_view key) const;
    // The entry a key's last registration made, kNone when it has none.
    std::size_t find(std::string_view key) const;
    // Appends an entry for `key`; false when memory ran out.
    bool append(std::string_view key, int value);
    // Points the key's slot of the index at entry `i`.
    void index(std::size_t i);
    bool grow_index();

    Entry *entries_ = nullptr;
    std::size_t count_ = 0, entries_cap_ = 0;
    char *keys_ = nullptr;
    std::size_t keys_len_ = 0, keys_cap_ = 0;
    // Open addressing over entries: a slot holds an entry's number + 1, 0
    // when free; at most half the slots are used.
    std::size_t *slots_ = nullptr;
    std::size_t slots_cap_ = 0;
};

// Writes `text` with blanks, control characters and backslashes as \xHH
// into `out`, NUL-terminated. Answers the length, or 0 when `text` is empty
// or longer than `max` bytes.
std::size_t escape(std::string_view text, std::size_t max, char *out);

}  // namespace tarn::vigil
