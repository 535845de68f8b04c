#include "example_viewer.h"

#include <limits.h>

#include "console_services.h"
#include "dos_extender.h"
#include "file_services.h"
#include "library_lookup.h"
#include "library_reader.h"
#include "memory_services.h"
#include "text_helpers.h"

const uint8_t palette_table[PALETTE_COLOURS * 3] = {
    0,  0,  0,  8,  8,  8,  12, 12, 12, 16, 16, 16, 20, 20, 20, 24, 24, 24, 28, 28, 28, 32, 32, 32, 35, 35, 35,
    39, 39, 39, 43, 43, 43, 47, 47, 47, 51, 51, 51, 55, 55, 55, 57, 57, 57, 59, 59, 59, 59, 59, 59,
};

uint8_t* frame_buffer;

namespace {

const char picture_name[] = "kestrel1.raw";

// Whether the loaded picture holds all its pixels and fits the screen where
// it is drawn: it comes from a file, which may have been damaged.
bool picture_fits(const LibEntry* entry, const uint8_t* picture) {
    if (entry->size < 4) return false;
    uint32_t width = lib_get_u16(picture);
    uint32_t height = lib_get_u16(picture + 2);
    return width >= 1 && height >= 1 && 4 + width * height <= entry->size &&
           PICTURE_X + width <= SCREEN_WIDTH && PICTURE_Y + height <= SCREEN_HEIGHT;
}

void set_video_mode(uint8_t mode) {
    // The BIOS's set-mode function reads AX only; the host supplies the
    // real-mode stack (SS:SP 0).
    RealModeRegisters registers;
    mem_fill(&registers, 0, sizeof registers);
    registers.eax = mode;  // AH 00h: set video mode; AL: the mode
    real_mode_interrupt(VIDEO_INTERRUPT, &registers, 0);
}

}  // namespace

void set_palette(uint8_t first, uint32_t count, const uint8_t* table) {
    port_write(VGA_DAC_WRITE_INDEX, first);
    for (uint32_t i = 0; i < count * 3; ++i) port_write(VGA_DAC_DATA, table[i]);
}

void enter_graphics_mode(void) {
    frame_buffer = reinterpret_cast<uint8_t*>(VGA_FRAME_BUFFER_LINEAR - linear_data_base());
    set_video_mode(VIDEO_MODE_GRAPHICS);
    set_palette(0, PALETTE_COLOURS, palette_table);
}

void leave_graphics_mode(void) { set_video_mode(VIDEO_MODE_TEXT); }

void draw_picture(uint32_t x, uint32_t y, const uint8_t* picture) {
    uint8_t* screen = frame_buffer + y * SCREEN_WIDTH + x;
    uint32_t width = lib_get_u16(picture);
    uint32_t height = lib_get_u16(picture + 2);
    const uint8_t* pixel = picture + 4;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column, ++pixel, ++screen)
            if (*pixel != 0) *screen = *pixel;
        screen += SCREEN_WIDTH - width;
    }
}

int example_main(void) {
    // The path may be as long as the system allows, not only 255 characters.
    char path[PATH_MAX];
    const char* own = own_program_path();
    if (text_length(own) >= sizeof path) return 0;
    text_copy(path, own);

    // The running program's file cannot be opened for writing: read only.
    LibHandle library = lib_open_read_only(path);
    if (!library) return 0;
    LibEntry* directory = lib_read_directory(library);
    if (!directory) {
        lib_close(library);
        return 0;
    }
    uint8_t* picture = static_cast<uint8_t*>(lib_load_member(library, directory, picture_name, nullptr));
    // The entry that lib_load_member loaded: the first whose name begins so.
    if (!picture || !picture_fits(directory_find_prefix(directory, picture_name, nullptr), picture)) {
        mem_free(picture);
        lib_free_directory(directory);
        lib_close(library);
        return 0;
    }
    enter_graphics_mode();
    draw_picture(PICTURE_X, PICTURE_Y, picture);
    wait_key();
    leave_graphics_mode();
    mem_free(picture);
    lib_free_directory(directory);
    lib_close(library);
    return 0;
}
