#include "startup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "console.h"
#include "system_calls.h"
#include "terminal.h"

namespace {

uint8_t segment_prefix[COMMAND_TAIL_TEXT_OFFSET + COMMAND_TAIL_LIMIT + 1];
char program_path[PATH_MAX + 1];
bool program_path_known = false;

// Descriptors 0 to 2 belong to the standard devices; a file opened later
// must never get one of them, since handle 0 means "no file".
void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            int placeholder = ::open("/dev/null", O_RDWR);
            if (placeholder != fd && placeholder >= 0) ::close(placeholder);
        }
    }
}

const char* program_name(const char* argv0) {
    const char* slash = argv0 ? strrchr(argv0, '/') : nullptr;
    return slash ? slash + 1 : (argv0 ? argv0 : "program");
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

const char* platform_program_path(void) {
    if (!program_path_known) {
        ssize_t length = ::readlink("/proc/self/exe", program_path, PATH_MAX);
        program_path[length > 0 ? length : 0] = '\0';
        program_path_known = true;
    }
    return program_path;
}

void platform_set_program_path(const char* path) {
    size_t length = strlen(path);
    if (length > PATH_MAX - 1) length = PATH_MAX - 1;
    memcpy(program_path, path, length);
    program_path[length] = '\0';
    program_path_known = true;
}

int platform_main(int argc, char** argv, int (*entry)(void)) {
    keep_standard_descriptors();
    // A file-size limit must show as a failed write, not kill the program.
    ::signal(SIGXFSZ, SIG_IGN);

    char tail[COMMAND_TAIL_LIMIT];
    size_t length = 0;
    for (int i = 1; i < argc; ++i) {
        size_t argument_length = strlen(argv[i]);
        if (length + 1 + argument_length > COMMAND_TAIL_LIMIT) {
            fprintf(stderr, "%s: command line too long: at most %d characters fit behind the program name\n",
                    program_name(argv[0]), COMMAND_TAIL_LIMIT);
            return 255;
        }
        tail[length++] = ' ';
        memcpy(tail + length, argv[i], argument_length);
        length += argument_length;
    }
    platform_set_command_tail(tail, length);
    platform_program_path();

    int result = entry();
    console_flush();
    terminal_restore();
    return result & 0xFF;
}

void platform_exit(int code) {
    console_flush();
    terminal_restore();
    system_calls.exit(code & 0xFF);
    // A replaced exit entry must not return either; stop here if it does.
    ::_exit(code & 0xFF);
}
