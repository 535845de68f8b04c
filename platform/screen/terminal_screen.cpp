/*
 * Draws the VGA memory on the terminal through its current palette. Showing the screen registers a
 * redraw and a restore routine with the terminal layer, then paints once; later paints come
 * through the redraw routine. The showing flag makes repeated calls to show or leave harmless.
 */
#include "terminal_screen.h"

#include <stdio.h>

#include "terminal.h"
#include "vga.h"

namespace {

bool showing = false;

// The widest picture drawn, in cells; wider terminals leave a margin.
const int widest = 1024;

struct Colour {
    int red, green, blue;
    bool operator!=(const Colour& other) const {
        return red != other.red || green != other.green || blue != other.blue;
    }
};

// The mean colour of the screen pixels that one picture pixel covers.
Colour area_colour(int x, int y, int picture_width, int picture_height) {
    // At a width of 80, x = 1 covers screen columns 4 to 7. Pictures wider than 320 give empty
    // spans, which are widened to one pixel below so that count is never 0.
    int left = x * VGA_WIDTH / picture_width, right = (x + 1) * VGA_WIDTH / picture_width;
    int top = y * VGA_HEIGHT / picture_height, bottom = (y + 1) * VGA_HEIGHT / picture_height;
    if (right <= left) right = left + 1;
    if (bottom <= top) bottom = top + 1;
    const uint8_t* memory = vga_memory();
    int sums[3] = {0, 0, 0};
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column) {
            uint8_t rgb[3];
            vga_dac_colour(memory[row * VGA_WIDTH + column], rgb);
            for (int c = 0; c < 3; ++c) sums[c] += rgb[c];
        }
    // DAC levels run to 63, so the divisor includes 63 to spread the mean over 0 to 255: four
    // pixels at 63 give 252 * 255 / 252 = 255.
    int count = (bottom - top) * (right - left) * 63;
    return {sums[0] * 255 / count, sums[1] * 255 / count, sums[2] * 255 / count};
}

void draw_screen() {
    int columns = 80, rows = 24;
    terminal_size(&columns, &rows);
    // A cell holds two pixels one above the other, which are about square;
    // the VGA screen is shown at 4:3, as on a monitor.
    int width = columns < widest ? columns : widest;
    // On 80 x 24 cells the height is first 60, more than the 48 pixels that fit, so the picture
    // becomes 64 x 48 and starts at column 9, row 1.
    int height = width * 3 / 4;
    if (height > rows * 2) {
        height = rows * 2;
        width = height * 4 / 3;
    }
    height -= height % 2;
    if (width < 1 || height < 2) return;
    int left = (columns - width) / 2 + 1, top = (rows - height / 2) / 2 + 1;

    // A cell takes at most 41 bytes, two colour sequences of 19 and a block of 3, so 48 for each
    // leaves room.
    static char line[64 + widest * 48];
    for (int cell_row = 0; cell_row < height / 2; ++cell_row) {
        int length = snprintf(line, 32, "\x1b[%d;%dH", top + cell_row, left);
        // No real colour is -1, so the first cell of each row sets both colours again after the
        // reset that ended the row before.
        Colour upper_was = {-1, -1, -1}, lower_was = {-1, -1, -1};
        for (int x = 0; x < width; ++x) {
            Colour upper = area_colour(x, cell_row * 2, width, height);
            Colour lower = area_colour(x, cell_row * 2 + 1, width, height);
            if (upper != upper_was)
                length += snprintf(line + length, 24, "\x1b[38;2;%d;%d;%dm", upper.red, upper.green, upper.blue);
            if (lower != lower_was)
                length += snprintf(line + length, 24, "\x1b[48;2;%d;%d;%dm", lower.red, lower.green, lower.blue);
            upper_was = upper;
            lower_was = lower;
            length += snprintf(line + length, 4, "\xE2\x96\x80");  // upper half block
        }
        length += snprintf(line + length, 8, "\x1b[0m");
        terminal_write(line, static_cast<size_t>(length));
    }
}

void leave_screen() {
    static const char back[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    terminal_write(back, sizeof back - 1);
    showing = false;
}

}  // namespace

void screen_show_graphics(void) {
    if (showing || terminal_descriptor() < 0) return;
    static const char take[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
    if (terminal_write(take, sizeof take - 1) != 0) return;
    showing = true;
    terminal_set_screen_restore(leave_screen);
    terminal_set_redraw(draw_screen);
    draw_screen();
}

void screen_show_text(void) {
    if (!showing) return;
    // The routines are removed before the screen is given back, so that no later redraw paints
    // over the user's text.
    terminal_set_screen_restore(nullptr);
    terminal_set_redraw(nullptr);
    leave_screen();
}
