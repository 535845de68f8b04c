// The VGA and its video BIOS, as the stand-in keeps them: 64 KiB of video
// memory at linear address A0000h, the DAC of 256 colours with 6-bit levels,
// and the video mode. A window shows them where the program runs on a
// display (window_screen.h), the terminal otherwise (terminal_screen.h).
#ifndef BINDLE_PLATFORM_VGA_H
#define BINDLE_PLATFORM_VGA_H

#include <stddef.h>
#include <stdint.h>

enum {
    VGA_MEMORY_SIZE = 0x10000,
    VGA_WIDTH = 320,
    VGA_HEIGHT = 200,
    VGA_COLOURS = 256,
    VGA_MODE_LOG_SIZE = 16,
};

// The video memory, where the frame buffer of mode 13h lies.
uint8_t* vga_memory(void);

// The video mode now set: 03h at start.
uint8_t vga_mode(void);

// Sets the mode as the BIOS does: the screen is cleared; 13h switches the
// screen to graphics, 03h back to text.
void vga_set_mode(uint8_t mode);

// The colour at a DAC index as 6-bit red, green and blue.
void vga_dac_colour(uint8_t index, uint8_t rgb[3]);

// The DAC's ports: the write index (3C8h) and the data (3C9h); the index
// moves on after every third data byte.
void vga_dac_write_index(uint8_t index);
void vga_dac_write_data(uint8_t level);

// The modes set since the start (or the last vga_reset), oldest first; at
// most VGA_MODE_LOG_SIZE of them. Returns how many were written.
size_t vga_mode_log(uint8_t* modes, size_t capacity);

// Saves the 320 x 200 screen as it looks now as a PNG image. 0 on success,
// -1 when it cannot be written or PNG support was not built.
int vga_save_png(const char* path);

// Back to the state at start: text mode, memory and DAC cleared, empty log.
void vga_reset(void);

#endif
