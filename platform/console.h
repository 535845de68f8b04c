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
// not take (standard output closed) are dropped.
void console_flush(void);

#endif
