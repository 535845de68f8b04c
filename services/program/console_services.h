// Console and keyboard services.
#ifndef BINDLE_SERVICES_CONSOLE_SERVICES_H
#define BINDLE_SERVICES_CONSOLE_SERVICES_H

#include <stdint.h>

// Writes the text to standard output up to, not including, its first '$'
// or its NUL, byte for byte; the text itself is not changed.
void print_text(const char* text);

// Writes a name or value that came from outside the program (a member name,
// a file name, a command-line value) as print_text does, except that on a
// terminal each control byte (below 20h, and 7Fh) is shown as '?', so that a
// name cannot move the cursor, clear the screen or retitle the window. To
// files and pipes the bytes go unchanged.
void print_name(const char* name);

// Waits for one key press on the keyboard (the controlling terminal, not
// standard input) and returns its code; returns at once with 0 when there is
// no keyboard. Everything printed before is on the screen first.
uint32_t wait_key(void);

#endif
