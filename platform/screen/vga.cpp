/*
 * Holds the state of the emulated VGA: video memory, palette, current mode and a log of modes set.
 * Programs write pixels straight into the memory and load colours through the DAC functions, while
 * the screens read both when they draw. A mode change clears the memory but keeps the palette.
 */
#include "vga.h"

#include <string.h>

#include "dos_extender.h"
#include "terminal_screen.h"
#include "window_screen.h"

#ifdef BINDLE_HAVE_PNG
#include <png.h>
#include <stdio.h>
#endif

namespace {

alignas(16) uint8_t video_memory[VGA_MEMORY_SIZE];
uint8_t dac[VGA_COLOURS][3];
uint8_t dac_index = 0;
uint8_t dac_component = 0;  // 0 red, 1 green, 2 blue: which byte comes next
uint8_t mode = VIDEO_MODE_TEXT;
uint8_t mode_log[VGA_MODE_LOG_SIZE];
size_t mode_log_count = 0;

}  // namespace

uint8_t* vga_memory(void) { return video_memory; }

uint8_t vga_mode(void) { return mode; }

void vga_set_mode(uint8_t new_mode) {
    memset(video_memory, 0, sizeof video_memory);
    mode = new_mode;
    // Once the log is full, later modes are not recorded, so it keeps the earliest ones.
    if (mode_log_count < VGA_MODE_LOG_SIZE) mode_log[mode_log_count++] = new_mode;
    // A window shows the screen where there is a display; the terminal
    // where there is none.
    if (new_mode == VIDEO_MODE_GRAPHICS) {
        if (!window_show_graphics()) screen_show_graphics();
    } else {
        // Either screen may be the one in use, so both are told; the terminal's call does nothing
        // if it was not showing.
        window_show_text();
        screen_show_text();
    }
}

void vga_dac_colour(uint8_t index, uint8_t rgb[3]) { memcpy(rgb, dac[index], 3); }

void vga_dac_write_index(uint8_t index) {
    dac_index = index;
    dac_component = 0;
}

void vga_dac_write_data(uint8_t level) {
    dac[dac_index][dac_component] = level & 0x3F;
    if (++dac_component == 3) {
        dac_component = 0;
        // After blue the next colour follows by itself, so a run of colours needs its index
        // written once. The 8-bit index wraps from 255 to 0.
        ++dac_index;
    }
}

size_t vga_mode_log(uint8_t* modes, size_t capacity) {
    size_t count = mode_log_count < capacity ? mode_log_count : capacity;
    memcpy(modes, mode_log, count);
    return count;
}

// Puts the state back to its starting values without telling the window or the terminal.
void vga_reset(void) {
    memset(video_memory, 0, sizeof video_memory);
    memset(dac, 0, sizeof dac);
    dac_index = 0;
    dac_component = 0;
    mode = VIDEO_MODE_TEXT;
    mode_log_count = 0;
}

#ifdef BINDLE_HAVE_PNG

int vga_save_png(const char* path) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = VGA_WIDTH;
    image.height = VGA_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    // Text mode shows as black; in graphics mode the 6-bit DAC levels are
    // spread over 8 bits.
    static uint8_t pixels[VGA_WIDTH * VGA_HEIGHT * 3];
    memset(pixels, 0, sizeof pixels);
    // Level 32, for example, becomes 32 * 255 / 63 = 129.
    if (mode == VIDEO_MODE_GRAPHICS)
        for (int i = 0; i < VGA_WIDTH * VGA_HEIGHT; ++i)
            for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = static_cast<uint8_t>(dac[video_memory[i]][c] * 255 / 63);
    return png_image_write_to_file(&image, path, 0, pixels, 0, nullptr) ? 0 : -1;
}

#else

int vga_save_png(const char*) { return -1; }

#endif
