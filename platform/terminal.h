// The controlling terminal, shared by the keyboard and the screen stand-in.
//
// The keyboard of the programs is the controlling terminal, not standard
// input: a key wait must work when standard input or output is a file. While
// a key is awaited the terminal is in non-canonical mode without echo; the
// screen stand-in may take over the terminal's alternate screen. Whatever the
// program changed is put back when it ends, by return, exit or a fatal
// signal (fatal_signals.h).
#ifndef BINDLE_PLATFORM_TERMINAL_H
#define BINDLE_PLATFORM_TERMINAL_H

#include <stddef.h>

// The descriptor of the controlling terminal, opened on first use; -1 when
// the program has none.
int terminal_descriptor(void);

// Switches to non-canonical input without echo and without signal keys, so
// that every key, Ctrl-C included, is a key press. 0 on success, -1 when
// there is no terminal.
int terminal_enter_raw(void);

// Puts back the input mode that terminal_enter_raw found.
void terminal_leave_raw(void);

// Writes all bytes to the terminal; -1 when that fails.
int terminal_write(const char* bytes, size_t count);

// The terminal's size in character cells; 0 when unknown.
int terminal_size(int* columns, int* rows);

// A routine that puts the screen back (leaves the alternate screen, shows the
// cursor). It runs once, when the program ends or dies of a signal, unless
// it was removed before by registering NULL.
void terminal_set_screen_restore(void (*restore)(void));

// A routine that redraws the screen; the key wait calls it before it blocks
// and again when the terminal changes size. NULL removes it.
void terminal_set_redraw(void (*redraw)(void));

// Runs the redraw routine, if any.
void terminal_redraw(void);

// Puts everything back at once (input mode, screen); safe to call twice.
void terminal_restore(void);

#endif
