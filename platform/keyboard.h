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
int keyboard_wait_key(void);

#endif
