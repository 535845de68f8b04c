#include "system_start.h"

#include <signal.h>

const char* const system_null_device = "/dev/null";

char** system_start(int*, char** argv) {
    // A file-size limit must show as a failed write, not kill the program.
    ::signal(SIGXFSZ, SIG_IGN);
    return argv;
}
