// The keyboard: one blocking wait for a key press.
#ifndef BINDLE_PLATFORM_KEYBOARD_H
#define BINDLE_PLATFORM_KEYBOARD_H

// Waits for one key press on the controlling terminal (not on standard input,
// so it waits also when standard input or output is a file), in
// non-canonical mode without echo, and puts the terminal's mode back
// afterwards. The key is taken out of the terminal's input, escape sequences
// of special keys whole. Returns the key's first byte, or 0 at once when the
// program has no controlling terminal. The screen is redrawn before the wait
// and whenever the terminal changes size during it.
//
// While a key source is set (keyboard_set_key_source), the wait is the
// source's instead and the terminal is left alone.
int keyboard_wait_key(void);

// Hands the key waits to another source of key presses: a screen that the
// user looks at and types into instead of the terminal, such as a window.
// The screen sets its routine when it starts to show and removes it (NULL)
// before it goes, so the waits come back to the terminal.
//
// The routine's contract: it blocks until a key is pressed on its source and
// returns the key's code, never 0 for a key; or it returns 0 when the source
// goes away during the wait (the window was closed) or fails, after
// removing itself, so that no later wait blocks on a source that is gone.
// It keeps its screen drawn while it waits.
void keyboard_set_key_source(int (*wait_key)(void));

#endif
