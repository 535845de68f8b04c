// Start and end of a program, in place of the DOS extender.
//
// A program's main() hands its arguments and its entry routine to
// platform_main, which does what the extender and DOS do before a program
// runs: it lays out the command tail as DOS gives it to a program (every
// argument behind one space, so `bindle lib -v` gives " lib -v"), notes the
// program's own path, calls the entry routine once and ends the program with
// the low 8 bits of its result.
#ifndef BINDLE_PLATFORM_STARTUP_H
#define BINDLE_PLATFORM_STARTUP_H

#include <stddef.h>
#include <stdint.h>

enum {
    COMMAND_TAIL_LENGTH_OFFSET = 0x80,  // the tail's length byte
    COMMAND_TAIL_TEXT_OFFSET = 0x81,    // the tail's first character
    COMMAND_TAIL_LIMIT = 255,           // the most the length byte can say
};

// Runs the program. A command tail of more than COMMAND_TAIL_LIMIT
// characters, or an argument that holds a space, is refused before the entry
// routine runs: a message on standard error and exit code 255, like any
// start-up failure. When the program ends, a failure to write its standard
// output is reported on standard error and the exit code is 255.
int platform_main(int argc, char** argv, int (*entry)(void));

// Ends the program at once with the low 8 bits of the code (or 255, as
// platform_main says).
[[noreturn]] void platform_exit(int code);

// The program's segment prefix: the tail's length at offset 0x80, its text
// from offset 0x81, followed by a CR as DOS stores it.
const uint8_t* program_segment_prefix(void);

// Sets the command tail to exactly these bytes, length at most
// COMMAND_TAIL_LIMIT; for tests, which need tails that no argument vector
// gives (no leading space, a length byte only).
void platform_set_command_tail(const char* text, size_t length);

#endif
