// The VGA screen shown on the controlling terminal.
//
// In graphics mode the terminal's alternate screen shows the 320 x 200
// screen scaled to fit, two pixels a character cell (upper and lower half
// block) in 24-bit colour; text mode gives the terminal back as it was, as
// does the end of the program, however it ends. Without a terminal nothing
// is drawn.
#ifndef BINDLE_PLATFORM_TERMINAL_SCREEN_H
#define BINDLE_PLATFORM_TERMINAL_SCREEN_H

// Takes over the terminal for the graphics screen.
void screen_show_graphics(void);

// Gives the terminal back.
void screen_show_text(void);

#endif
