// Where the registry lives and how one of its lines is written.
#pragma once

#include <cstddef>
#include <string_view>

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

// Writes `text` with blanks, control characters and backslashes as \xHH
// into `out`, NUL-terminated. Answers the length, or 0 when `text` is empty
// or longer than `max` bytes.
std::size_t escape(std::string_view text, std::size_t max, char *out);

}  // namespace tarn::vigil
