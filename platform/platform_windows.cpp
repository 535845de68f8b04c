// The platform layer's system side on Windows: the console as terminal and
// keyboard, the requests to stop the program, and what start-up needs.
//
// The terminal is the console the program is attached to, reached by its own
// names CONIN$ and CONOUT$ (as /dev/tty on POSIX), so that a key wait and
// the screen work when standard input or output is a file. The screen is
// drawn with the console's VT sequences; a console that has none (before
// Windows 10) counts as no terminal for the screen.
#include "fatal_signals.h"
#include "keyboard.h"
#include "signal_cleanup.h"
#include "system_start.h"
#include "terminal.h"
#include "terminal_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "system_calls.h"
#include "windows_system.h"

namespace {

bool console_looked_for = false;
HANDLE console_input = INVALID_HANDLE_VALUE;
HANDLE console_output = INVALID_HANDLE_VALUE;
bool output_has_vt = false;
DWORD saved_output_mode = 0;
DWORD saved_input_mode = 0;
bool raw_active = false;
int (*key_source)(void) = nullptr;

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// Finds the console once; VT output is switched on for the screen alone and
// switched off again when the terminal is put back.
void find_console() {
    if (console_looked_for) return;
    console_looked_for = true;
    HANDLE input = open_console(L"CONIN$");
    HANDLE output = open_console(L"CONOUT$");
    DWORD mode;
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        return;
    }
    console_input = input;
    console_output = output;
    saved_output_mode = mode;
    output_has_vt = SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (output_has_vt) terminal_install_guards();
}

}  // namespace

int terminal_descriptor(void) {
    find_console();
    return console_output != INVALID_HANDLE_VALUE && output_has_vt ? 1 : -1;
}

int terminal_enter_raw(void) {
    find_console();
    if (console_input == INVALID_HANDLE_VALUE) return -1;
    if (raw_active) return 0;
    DWORD mode;
    if (!GetConsoleMode(console_input, &mode)) return -1;
    terminal_install_guards();
    saved_input_mode = mode;
    // No line editing, no echo and Ctrl-C as a key like any other; size
    // changes of the window come as events.
    if (!SetConsoleMode(console_input, ENABLE_WINDOW_INPUT)) return -1;
    raw_active = true;
    return 0;
}

void terminal_leave_raw(void) {
    if (!raw_active) return;
    raw_active = false;
    SetConsoleMode(console_input, saved_input_mode);
}

int terminal_write(const char* bytes, size_t count) {
    if (terminal_descriptor() < 0) return -1;
    while (count > 0) {
        DWORD put = 0;
        DWORD asked = count > 65536 ? 65536 : static_cast<DWORD>(count);
        if (!WriteFile(console_output, bytes, asked, &put, nullptr) || put == 0) return -1;
        bytes += put;
        count -= put;
    }
    return 0;
}

int terminal_size(int* columns, int* rows) {
    find_console();
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (console_output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console_output, &information)) return 0;
    int width = information.srWindow.Right - information.srWindow.Left + 1;
    int height = information.srWindow.Bottom - information.srWindow.Top + 1;
    if (width <= 0 || height <= 0) return 0;
    *columns = width;
    *rows = height;
    return 1;
}

void terminal_system_restore(void) {
    if (output_has_vt) {
        output_has_vt = false;
        SetConsoleMode(console_output, saved_output_mode);
    }
}

void keyboard_set_key_source(int (*wait_key)(void)) { key_source = wait_key; }

int keyboard_wait_key(void) {
    if (key_source) return key_source();
    if (terminal_enter_raw() != 0) return 0;
    terminal_redraw();
    int key = 0;
    while (key == 0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(console_input, &record, 1, &got) || got == 0) break;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            terminal_redraw();
        } else if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            const KEY_EVENT_RECORD& press = record.Event.KeyEvent;
            // Shift, Ctrl, Alt and the lock keys alone are no key press.
            WORD virtual_key = press.wVirtualKeyCode;
            if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU ||
                virtual_key == VK_CAPITAL || virtual_key == VK_NUMLOCK || virtual_key == VK_SCROLL)
                continue;
            key = press.uChar.UnicodeChar != 0 ? press.uChar.UnicodeChar & 0xFF : virtual_key;
            if (key == 0) key = 0xFF;
        }
    }
    terminal_leave_raw();
    return key;
}

namespace {

// What a stop request does before the program ends: the temporary file
// being written goes, and the console is put back.
void end_of_program() {
    signal_cleanup_run();
    terminal_restore();
}

}  // namespace

void fatal_signals_install(void) { windows_stop_requests_install(end_of_program); }

namespace {

UINT saved_output_code_page = 0;

void restore_code_page() { SetConsoleOutputCP(saved_output_code_page); }

// The arguments as UTF-8, from the UTF-16 command line that Windows keeps:
// the C runtime's own argv is in the machine's code page, which cannot hold
// every name. They live as long as the program.
char** arguments_in_utf8(int* count) {
    int wide_count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    if (!wide) return nullptr;
    char** arguments = static_cast<char**>(calloc(static_cast<size_t>(wide_count) + 1, sizeof(char*)));
    int made = 0;
    while (arguments && made < wide_count) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[made], -1, nullptr, 0, nullptr, nullptr);
        arguments[made] = bytes > 0 ? static_cast<char*>(malloc(static_cast<size_t>(bytes))) : nullptr;
        if (!arguments[made]) break;
        WideCharToMultiByte(CP_UTF8, 0, wide[made], -1, arguments[made], bytes, nullptr, nullptr);
        ++made;
    }
    LocalFree(wide);
    if (arguments && made < wide_count) {
        for (int i = 0; i < made; ++i) free(arguments[i]);
        free(arguments);
        return nullptr;
    }
    *count = wide_count;
    return arguments;
}

}  // namespace

const char* const system_null_device = "NUL";

char** system_start(int* argc, char** argv) {
    // The C runtime's streams write bytes as given: in its text mode every
    // "\n" of a message would reach a file or pipe as "\r\n".
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The programs write UTF-8; a console shows it as such while they run.
    saved_output_code_page = GetConsoleOutputCP();
    if (saved_output_code_page != 0 && saved_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        ::atexit(restore_code_page);
    // A program that fails shows no dialog box: it ends, as on POSIX.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    int count = 0;
    char** arguments = arguments_in_utf8(&count);
    if (!arguments) return argv;
    *argc = count;
    return arguments;
}
