/*
 * The system's protocol database (/etc/protocols): protocol names and
 * numbers. Read directly from the file, so that statically linked commands
 * look protocols up the same way as every other program.
 */
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarn {

/* The number of a protocol named by its name or an alias, or nothing. */
std::optional<int> protocol_number(std::string_view name);

/* The official name of protocol `number` into `buf` (always terminated when
 * len > 0); false when the database has none. */
bool protocol_name(int number, char *buf, std::size_t len);

/* The file read; a test may point it elsewhere (null: the system's). */
void set_protocols_file(const char *path);

} // namespace tarn
