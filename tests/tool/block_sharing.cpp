/*
 * Tries real block sharing on two throwaway files, and supplies a replacement for share_range that
 * fails on every call.
 */
#include "block_sharing.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace testing_support {

int refused_share(int, SystemOffset, int, SystemOffset, size_t) {
    errno = EOPNOTSUPP;
    return -1;
}

bool shares_blocks_here() {
#ifdef _WIN32
    return false;  // the system-call table shares no blocks there
#else
    const size_t block = 4096;
    // Both probe files lie in the current directory because the answer holds only for its file
    // system.
    write_file("probe.one", std::string(block, 'p'));
    int source = open("probe.one", O_RDONLY | O_CLOEXEC);
    int destination = open("probe.two", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool shares = default_system_calls.share_range(source, 0, destination, 0, block) == 0;
    close(source);
    close(destination);
    // Left behind, these names would show up in tests that compare the directory's whole listing.
    unlink("probe.one");
    unlink("probe.two");
    return shares;
#endif
}

}  // namespace testing_support
