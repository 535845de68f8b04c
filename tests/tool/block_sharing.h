// What the tests need of block sharing: a stand-in for a file system that
// shares no blocks, and whether the scratch directory's file system does.
#ifndef BINDLE_TESTS_TOOL_BLOCK_SHARING_H
#define BINDLE_TESTS_TOOL_BLOCK_SHARING_H

#include <stddef.h>

#include "system_calls.h"

namespace testing_support {

// Refuses to share, as a file system without shared blocks does; for the
// tests that check the plain layout byte for byte wherever they run.
int refused_share(int, SystemOffset, int, SystemOffset, size_t);

// Whether the file system under the current directory lets two files share
// a block.
bool shares_blocks_here();

}  // namespace testing_support

#endif
