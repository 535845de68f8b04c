#include "window_screen.h"

#ifdef BINDLE_HAVE_SDL2

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define SDL_MAIN_HANDLED  // the program's main() stays its own
#include <SDL.h>

#include "keyboard.h"
#include "own_program.h"
#include "vga.h"

namespace {

// At 4:3 the 320 columns go with 240 rows: the window is 320k x 240k.
const int unit_width = VGA_WIDTH, unit_height = VGA_WIDTH * 3 / 4;

SDL_Window* window = nullptr;
// The screen as the window shows it: 320k x 240k pixels of one byte, the
// colour indexes, with the DAC's colours as its palette.
SDL_Surface* scaled = nullptr;
int factor = 1;

bool named(const char* variable) {
    const char* value = getenv(variable);
    return value && *value;
}

// The window systems that the environment names a display of, in SDL's
// order; NULL when it names none. Only these are tried: another one would
// fail too, and some say so on standard error.
const char* named_window_systems() {
    bool x11 = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    return x11 && wayland ? "x11,wayland" : x11 ? "x11" : wayland ? "wayland" : nullptr;
}

// Whether SDL opened a window system's display, not a console's graphics
// or a stand-in without a screen, which it may fall back to.
bool on_window_system() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0);
}

// The largest whole factor for which the 4:3 window fits the display.
int fitting_factor() {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
        area.w = mode.w;
        area.h = mode.h;
    }
    int across = area.w / unit_width, down = area.h / unit_height;
    int fits = across < down ? across : down;
    return fits >= 1 ? fits : 1;
}

// The VGA row that window row `row` shows (see window_screen.h).
int vga_row_at(int row) { return (10 * row + 5) / (12 * factor); }

void draw_window() {
    SDL_Color colours[VGA_COLOURS];
    for (int i = 0; i < VGA_COLOURS; ++i) {
        uint8_t rgb[3];
        vga_dac_colour(static_cast<uint8_t>(i), rgb);
        colours[i].r = static_cast<Uint8>(rgb[0] * 255 / 63);
        colours[i].g = static_cast<Uint8>(rgb[1] * 255 / 63);
        colours[i].b = static_cast<Uint8>(rgb[2] * 255 / 63);
        colours[i].a = 255;
    }
    SDL_SetPaletteColors(scaled->format->palette, colours, 0, VGA_COLOURS);

    const uint8_t* memory = vga_memory();
    for (int row = 0; row < scaled->h; ++row) {
        const uint8_t* source = memory + vga_row_at(row) * VGA_WIDTH;
        uint8_t* line = static_cast<uint8_t*>(scaled->pixels) + row * scaled->pitch;
        for (int column = 0; column < scaled->w; ++column) line[column] = source[column / factor];
    }

    // The window's own pixels, which the blit fills in their format; a
    // window that a window manager made larger shows black around it.
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown) return;
    SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 0, 0, 0));
    SDL_BlitSurface(scaled, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
}

void close_window() {
    keyboard_set_key_source(nullptr);
    if (scaled) SDL_FreeSurface(scaled);
    if (window) SDL_DestroyWindow(window);
    scaled = nullptr;
    window = nullptr;
    SDL_Quit();
}

// Shift, Ctrl, Alt, AltGr and the logo keys, which modify other keys.
bool modifier_only(SDL_Scancode key) {
    return (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) || key == SDL_SCANCODE_MODE;
}

// The key's code as a terminal would give its first byte: the character of
// a key that types one of ASCII (letters come unshifted), ESC (1Bh) for the
// others, whose terminal sequences begin with it.
int key_code(SDL_Keycode key) { return key >= 1 && key <= 0x7F ? static_cast<int>(key) : 0x1B; }

// How long the key wait sleeps when no event is there.
const Uint32 event_poll_milliseconds = 10;

// The key source while the window is open (keyboard.h). The events are
// polled, not awaited: while SDL waits (SDL_WaitEvent), every event it
// queues, the window's close among them, makes it wake itself with a
// message to the window over a second connection, which the X server may
// take only after the window is gone; the error then ends the program.
int wait_for_key() {
    draw_window();
    for (;;) {
        SDL_Event event;
        if (!SDL_PollEvent(&event)) {
            SDL_Delay(event_poll_milliseconds);
            continue;
        }
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_KEYDOWN && !modifier_only(event.key.keysym.scancode))
            return key_code(event.key.keysym.sym);
        if (event.type != SDL_WINDOWEVENT) continue;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) break;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            draw_window();
    }
    // Closed: the window has gone for good.
    close_window();
    return 0;
}

// The window's title: the program's file name.
const char* program_name() {
    const char* path = platform_program_path();
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return *name ? name : "VGA";
}

}  // namespace

int window_show_graphics(void) {
    if (window) {
        draw_window();
        return 1;
    }
    const char* window_systems = named_window_systems();
    if (!window_systems) return 0;
    // Signals end the program as they do without a window; a screen saver
    // may start while the picture waits for its key. SDL_VIDEODRIVER, when
    // set, still chooses the window system.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, window_systems);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
    if (!on_window_system()) {
        SDL_Quit();
        return 0;
    }
    // X11 takes the window's pixels as they are, with no GPU in between;
    // Wayland has no such way in SDL, which then copies them one to one
    // through its renderer.
    if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    factor = fitting_factor();
    int width = unit_width * factor, height = unit_height * factor;
    window = SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    if (!window || !scaled) {
        close_window();
        return 0;
    }
    // Keys are keys here, not text for an input method.
    SDL_StopTextInput();
    keyboard_set_key_source(wait_for_key);
    draw_window();
    return 1;
}

void window_show_text(void) {
    if (window) close_window();
}

#else

int window_show_graphics(void) { return 0; }

void window_show_text(void) {}

#endif
