#include "system_start.h"

#include "system_calls.h"

const char* const system_null_device = "/dev/null";

char** system_start(int*, char** argv) {
    // A file-size limit must show as a failed write, not kill the program.
    system_calls.ignore_file_size_limit();
    return argv;
}
