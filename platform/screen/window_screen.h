// The VGA screen shown in a window, where the program runs on a display
// (X11 or Wayland) and was built with SDL2.
//
// In graphics mode a window shows the 320 x 200 screen as a monitor showed
// it, at 4:3: scaled by the largest whole factor k for which 320k x 240k
// fits the display's usable area (at least 1), each VGA column k window
// columns wide and each VGA row stretched to 1.2k window rows. Window row Y
// shows the VGA row under its centre: the row y for which
// 1.2k y <= Y + 1/2 < 1.2k (y + 1), that is y = (10 Y + 5) / (12 k) rounded
// down. So with k a multiple of 5 every row is 1.2k rows tall; otherwise
// the rows are floor(1.2k) or floor(1.2k) + 1 rows tall, spread evenly
// (k = 1: 1, 1, 2, 1, 1 for every 5 rows). Colours are the DAC's 6-bit
// levels spread over 8 bits as level * 255 / 63.
//
// While the window is open it serves the program's key waits
// (keyboard_set_key_source): any key press ends a wait, except Shift, Ctrl,
// Alt and the logo keys alone, which give no key on a terminal either; the
// window being closed ends it too, and the window goes at once. The window
// is redrawn when a wait begins (the program has drawn by then) and
// whenever the display asks for it. Text mode closes the window.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY names one, or SDL
// cannot open it), or built without SDL2, nothing opens and the terminal
// shows the screen (terminal_screen.h).
#ifndef BINDLE_PLATFORM_WINDOW_SCREEN_H
#define BINDLE_PLATFORM_WINDOW_SCREEN_H

// Opens the window for the graphics screen, or draws it anew if open.
// Returns 1 when the window shows the screen, 0 when there is no window to
// be had.
int window_show_graphics(void);

// Closes the window, if open.
void window_show_text(void);

#endif
