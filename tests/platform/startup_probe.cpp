// Shows what the start-up layer handed the program: the command tail and the
// program's own path. A tail holding "exit=N" ends through the exit routine
// with N, one holding "return=N" returns N from the entry routine.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "file_services.h"
#include "startup.h"

namespace {

int code_after(const char* tail, const char* key) {
    const char* found = strstr(tail, key);
    return found ? atoi(found + strlen(key)) : -1;
}

int probe_entry() {
    const uint8_t* prefix = program_segment_prefix();
    int length = prefix[COMMAND_TAIL_LENGTH_OFFSET];
    char tail[256];
    memcpy(tail, prefix + COMMAND_TAIL_TEXT_OFFSET, static_cast<size_t>(length));
    tail[length] = '\0';
    char line[64];
    console_output(line, static_cast<size_t>(snprintf(line, sizeof line, "length=%d\ntail=", length)));
    console_output(tail, static_cast<size_t>(length));
    console_output("\npath=", 6);
    console_output(own_program_path(), strlen(own_program_path()));
    console_output("\n", 1);
    int exit_code = code_after(tail, "exit=");
    if (exit_code >= 0) platform_exit(exit_code);
    int result = code_after(tail, "return=");
    return result >= 0 ? result : 0;
}

}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, probe_entry); }
