// Questions about the command tail.
//
// The tail is read afresh from the program segment prefix for every
// question; nothing is kept between questions. A switch is a lead character
// ('/' or '-') followed at once by the switch character. A word is a run of
// characters after a space, up to the next space or the end of the tail; a
// word that begins with a lead character is a switch word and not counted.
// The buffers of get_argument and get_switch_value hold 256 bytes, which any
// answer fits; a negative answer leaves them as they were.
//
// A lead character counts only where it begins a word (the first character
// of the tail, or one right after a space), so " my-file.lib" holds no
// switch f; and a word that begins with '/' and holds a second '/' is a
// path, never a switch: " /home/me/game.lib -v" holds the word
// /home/me/game.lib and the switch v, and no switch h. Every '/' switch is
// looked at before any '-' switch and the first match decides.
#ifndef BINDLE_SERVICES_COMMAND_LINE_H
#define BINDLE_SERVICES_COMMAND_LINE_H

#include <stdint.h>

enum { ARGUMENT_BUFFER_SIZE = 256 };

// Nonzero when the switch is present; a letter is matched in either case,
// anything else exactly.
int switch_present(uint8_t character);

// Nonzero when the switch is present with exactly this character.
int switch_present_exact(uint8_t character);

// The buffer holding the text glued to the switch (found with exactly this
// character) up to the next space; NULL when the switch is absent or nothing
// is glued to it. Only the first match is looked at.
char* get_switch_value(uint8_t character, char* buffer);

// The buffer holding word number index (0 is the first), which may be
// empty when two spaces stand together; NULL when there is no such word.
char* get_argument(uint8_t index, char* buffer);

#endif
