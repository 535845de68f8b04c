#include "startup.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "fatal_signals.h"
#include "keyboard.h"
#include "own_program.h"
#include "system_calls.h"
#include "system_start.h"
#include "terminal.h"

namespace {

uint8_t segment_prefix[COMMAND_TAIL_TEXT_OFFSET + COMMAND_TAIL_LIMIT + 1];

// Descriptors 0 to 2 belong to the standard devices; a file opened later
// must never get one of them, since handle 0 means "no file". One that is
// closed gets a placeholder that reads as empty and cannot be written, so
// that writing to a closed standard output still fails, and is reported.
void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        SystemFileStatus status;
        if (system_calls.fstat(fd, &status) != 0 && errno == EBADF) {
            int placeholder = system_calls.open(system_null_device, SYSTEM_OPEN_READ, 0);
            if (placeholder != fd && placeholder >= 0) system_calls.close(placeholder);
        }
    }
}

char name_of_program[64] = "program";

void note_program_name(const char* argv0) {
    const char* slash = argv0 ? strrchr(argv0, '/') : nullptr;
#ifdef _WIN32
    const char* backslash = argv0 ? strrchr(argv0, '\\') : nullptr;
    if (backslash && (!slash || backslash > slash)) slash = backslash;
#endif
    const char* name = slash ? slash + 1 : argv0;
    if (name && *name) snprintf(name_of_program, sizeof name_of_program, "%s", name);
#ifdef _WIN32
    // Messages name the program as its user types it: without ".exe".
    size_t length = strlen(name_of_program);
    if (length > 4 && _stricmp(name_of_program + length - 4, ".exe") == 0) name_of_program[length - 4] = '\0';
#endif
}

// Lays the arguments out as the command tail; false, with a message, when
// they cannot be: too long, or an argument holds a space, which the tail
// cannot tell from the space between two arguments (so "my file.lib" would
// become the two words "my" and "file.lib").
bool build_tail(int argc, char** argv, char* tail, size_t* length) {
    *length = 0;
    for (int i = 1; i < argc; ++i) {
        if (strchr(argv[i], ' ')) {
            fprintf(stderr, "%s: an argument may not hold a space: '%s'\n", name_of_program, argv[i]);
            return false;
        }
        size_t argument_length = strlen(argv[i]);
        if (*length + 1 + argument_length > COMMAND_TAIL_LIMIT) {
            fprintf(stderr, "%s: command line too long: at most %d characters fit behind the program name\n",
                    name_of_program, COMMAND_TAIL_LIMIT);
            return false;
        }
        tail[(*length)++] = ' ';
        memcpy(tail + *length, argv[i], argument_length);
        *length += argument_length;
    }
    return true;
}

// Everything written reaches standard output, or the program says that it
// did not and ends with 255 instead of the code it was to end with.
int finish(int code) {
    console_flush();
    terminal_restore();
    int failure = console_failure();
    if (failure == 0) return code & 0xFF;
    fprintf(stderr, "%s: cannot write to standard output: %s\n", name_of_program, strerror(failure));
    return 255;
}

}  // namespace

void platform_set_command_tail(const char* text, size_t length) {
    if (length > COMMAND_TAIL_LIMIT) length = COMMAND_TAIL_LIMIT;
    memset(segment_prefix, 0, sizeof segment_prefix);
    segment_prefix[COMMAND_TAIL_LENGTH_OFFSET] = static_cast<uint8_t>(length);
    memcpy(segment_prefix + COMMAND_TAIL_TEXT_OFFSET, text, length);
    segment_prefix[COMMAND_TAIL_TEXT_OFFSET + length] = '\r';
}

const uint8_t* program_segment_prefix(void) { return segment_prefix; }

int platform_main(int argc, char** argv, int (*entry)(void)) {
    keep_standard_descriptors();
    argv = system_start(&argc, argv);
    note_program_name(argc > 0 ? argv[0] : nullptr);

    char tail[COMMAND_TAIL_LIMIT];
    size_t length;
    if (!build_tail(argc, argv, tail, &length)) return 255;
    platform_set_command_tail(tail, length);
    platform_program_path();
    system_calls.wait_key = keyboard_wait_key;
    fatal_signals_install();
    return finish(entry());
}

void platform_exit(int code) {
    code = finish(code);
    system_calls.exit(code);
    // A replaced exit entry must not return either; stop here if it does.
    ::_Exit(code);
}
