#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library_fixture.h"
#include "test_support.h"

namespace {

using namespace testing_support;

TEST(SelfReading, AProgramLoadsAMemberFromBehindItsOwnImage) {
    ScratchDirectory scratch;
    std::string greeting = "Hello from behind the program image.\n";
    write_file("program", read_file(SELF_READING_PROBE) +
                              create_layout({{"greeting.txt", greeting}, {"other.bin", std::string(300, '\1')}}));
    ASSERT_EQ(chmod("program", 0755), 0);
    auto run = run_child({scratch.path() + "/program"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output,
              "opened for writing: no\n"  // the system refuses a running program's file for writing
              "member greeting.txt, 37 bytes\n"
              "member other.bin, 300 bytes\n" +
                  greeting);
}

TEST(SelfReading, TheBareProgramHasNoLibrary) {
    auto run = run_child({SELF_READING_PROBE});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "opened for writing: no\nno library behind the program\n");
}

}  // namespace
