#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library_fixture.h"
#include "test_support.h"

namespace testing_support {
namespace {

// greet, the program of the reader's guide, built in this tree: it prints
// the member greeting.txt from behind its own executable.
TEST(SelfReading, AProgramLoadsAMemberFromBehindItsOwnImage) {
    ScratchDirectory scratch;
    std::string greeting = "Hello from behind the program image.\n";
    write_file("program", read_file(GREET_PROGRAM) +
                              create_layout({{"other.bin", std::string(300, '\1')}, {"greeting.txt", greeting}}));
    ASSERT_EQ(chmod("program", 0755), 0);
    auto run = run_child({scratch.path() + "/program"});
    EXPECT_EQ(run.exit_code, 0);
#ifdef _WIN32
    // The guide's program prints through the C runtime's standard output,
    // which on Windows is a text stream: each line ends in "\r\n" there.
    EXPECT_EQ(run.output, "Hello from behind the program image.\r\n");
#else
    EXPECT_EQ(run.output, greeting);
#endif
}

TEST(SelfReading, TheBareProgramHasNoLibrary) {
    auto run = run_child({GREET_PROGRAM});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace testing_support
