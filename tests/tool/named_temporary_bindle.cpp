// bindle as it runs on a file system without unnamed files: every temporary
// file then has a name, which only the program itself can remove.
#include <errno.h>

#include "commands.h"
#include "startup.h"
#include "system_calls.h"

namespace {

int refuse_unnamed_files(int, uint32_t) {
    errno = EOPNOTSUPP;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    system_calls.open_unnamed = refuse_unnamed_files;
    return platform_main(argc, argv, bindle_main);
}
