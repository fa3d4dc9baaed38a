// Where the registry lives and how one of its lines is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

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

// The live registrations of the log, in their order.
class Registrations {
public:
    // Reads the log at its path (a missing one holds nothing) or from `fd`;
    // false when it could not be read whole.
    bool read();
    bool read(int fd);
    // Hands each live registration to `visit`: the escaped "kind name" and the value.
    void each(const std::function<void(std::string_view key, int value)> &visit) const;

private:
    struct Entry {
        std::string key;
        int value;
        bool removed;
    };
    std::vector<Entry> live_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Writes `text` with blanks, control characters and backslashes as \xHH
// into `out`, NUL-terminated. Answers the length, or 0 when `text` is empty
// or longer than `max` bytes.
std::size_t escape(std::string_view text, std::size_t max, char *out);

}  // namespace tarn::vigil
