/*
 * The log lines of the statistics daemons: each line is formatted into a
 * buffer of 361 bytes; a line longer than 359 characters is not written
 * ("Oversize Log-String(%d:%s)\n" on standard error when asked for), a
 * formatting failure writes "Could not format log-string\n" there;
 * otherwise the line goes to standard error when asked for and is appended
 * to the log file when one is named, opened for each line (never through a
 * symbolic link) and closed again.
 */
#pragma once

#include <cstdarg>

namespace tarn {

void linelog(const char *file, bool to_stderr, const char *fmt, va_list ap);

}  // namespace tarn
