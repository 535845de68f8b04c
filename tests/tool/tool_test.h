// What the tests of the library manager share: a test in a scratch
// directory of its own, lists of names, the help screen.
#ifndef BINDLE_TESTS_TOOL_TOOL_TEST_H
#define BINDLE_TESTS_TOOL_TOOL_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindle_run.h"
#include "library_fixture.h"
#include "test_support.h"

namespace testing_support {

using Names = std::vector<std::string>;

// A test that runs in a fresh scratch directory, its current directory.
class InScratchDirectory : public testing::Test {
protected:
    ScratchDirectory scratch;
};

// The help screen, byte for byte.
extern const std::string help_screen;

}  // namespace testing_support

#endif
