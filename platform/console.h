// Standard output of the programs.
//
// Output is gathered in a buffer and handed to the system in large writes;
// console_flush hands over what is gathered. The start-up layer flushes when
// the program ends, and the key wait before it blocks, so a message is always
// on the screen when the program waits or stops.
#ifndef BINDLE_PLATFORM_CONSOLE_H
#define BINDLE_PLATFORM_CONSOLE_H

#include <stddef.h>

// Queues the bytes for standard output.
void console_output(const char* bytes, size_t count);

// Writes every queued byte to standard output. Bytes that the system does
// not take are dropped, and the first error is kept for console_failure.
void console_flush(void);

// The error number of the first write to standard output that failed, or 0.
// A pipe whose reader has gone ends the program by SIGPIPE, as it ends any
// program; only where that signal is ignored does the write come back, with
// EPIPE, and count as a failure like any other.
int console_failure(void);

// Whether standard output is a terminal, where bytes of names that are
// control characters would act on the screen instead of being shown.
bool console_is_terminal(void);

// Writes the bytes to standard error at once, unbuffered: warnings that go
// with an outcome. A failure to write them is ignored, as nothing else could
// report it.
void console_error_output(const char* bytes, size_t count);

// Whether standard error is a terminal.
bool console_error_is_terminal(void);

// Whether the terminal's text is taken as UTF-8: the locale of the program's
// environment (LC_ALL, else LC_CTYPE, else LANG) names UTF-8.
bool console_takes_utf8(void);

#endif
