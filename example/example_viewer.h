// The example viewer: a program that carries its own picture. Its
// executable file is a library holding the program image and the picture
// "kestrel1.raw"; it loads the picture from itself and shows it on the
// 320 x 200, 256-colour screen until a key is pressed.
#ifndef BINDLE_EXAMPLE_EXAMPLE_VIEWER_H
#define BINDLE_EXAMPLE_EXAMPLE_VIEWER_H

#include <stdint.h>

enum {
    PALETTE_COLOURS = 17,
    PICTURE_X = 37,  // the 245 x 86 picture in the middle of the screen
    PICTURE_Y = 57,
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 200,
};

// 17 greys as 6-bit red, green and blue levels, for colour indexes 0 to 16.
extern const uint8_t palette_table[PALETTE_COLOURS * 3];

// The VGA frame buffer in the program's own address space; set by
// enter_graphics_mode.
extern uint8_t* frame_buffer;

// Loads count colours of three bytes each from the table into the DAC,
// beginning at colour index first.
void set_palette(uint8_t first, uint32_t count, const uint8_t* table);

// Switches to 320 x 200 with 256 colours and loads the greys.
void enter_graphics_mode(void);

// Switches back to 80 x 25 text.
void leave_graphics_mode(void);

// Draws a raw picture (u16 width, u16 height, then a colour index a pixel,
// 0 transparent) with its top-left pixel at x, y. The picture must fit the
// screen there.
void draw_picture(uint32_t x, uint32_t y, const uint8_t* picture);

// The main routine: shows the picture from the program's own file. Ends
// silently on every failure; returns 0.
int example_main(void);

#endif
