// Console and keyboard services.
#ifndef BINDLE_SERVICES_CONSOLE_SERVICES_H
#define BINDLE_SERVICES_CONSOLE_SERVICES_H

#include <stdint.h>

// Writes the text to standard output up to, not including, its first '$'
// or its NUL, byte for byte; the text itself is not changed.
void print_text(const char* text);

// Writes a name or value that came from outside the program (a member name,
// a file name, a command-line value) as print_text does, except that on a
// terminal each control character is shown as one '?', so that a name cannot
// move the cursor, clear the screen or retitle the window: the bytes below
// 20h and 7Fh, and the C1 controls. In a UTF-8 locale these are the bytes
// 80h to 9Fh that are not part of a valid UTF-8 character, and the
// characters 80h to 9Fh themselves (C2 80 to C2 9F), so that every other
// UTF-8 name shows as written; in any other locale every byte 80h to 9Fh.
// To files and pipes the bytes go unchanged.
void print_name(const char* name);

// The same two for standard error, written at once: warnings that go with
// an outcome. A warning is a line that begins "bindle: " and ends in LF.
void warn_text(const char* text);
void warn_name(const char* name);

// Waits for one key press on the keyboard (the controlling terminal, not
// standard input) and returns its code; returns at once with 0 when there is
// no keyboard. Everything printed before is on the screen first.
uint32_t wait_key(void);

#endif
