#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library_fixture.h"
#include "test_support.h"

namespace testing_support {
namespace {

// greet, the program of the reader's guide, in C and in C++ through the C++
// header, built in this tree: it prints the member greeting.txt from behind
// its own executable; the C++ one says why when it cannot.
const struct GreetProgram {
    const char* language;
    const char* path;
    const char* no_library;  // what it says with no library behind it
    const char* no_member;   // and with a library without greeting.txt
} greet_programs[] = {
    {"C", GREET_PROGRAM, "", ""},
    {"C++", GREET_HPP_PROGRAM, "greet: not a library\n", "greet: greeting.txt: no such member\n"},
};

// What a program writes through the C runtime's standard streams: on
// Windows they are text streams, where each "\n" reaches the pipe as "\r\n".
std::string as_text_stream(std::string text) {
#ifdef _WIN32
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
#endif
    return text;
}

TEST(SelfReading, AProgramLoadsAMemberFromBehindItsOwnImage) {
    ScratchDirectory scratch;
    std::string greeting = "Hello from behind the program image.\n";
    for (const GreetProgram& greet : greet_programs) {
        write_file("program", read_file(greet.path) +
                                  create_layout({{"other.bin", std::string(300, '\1')}, {"greeting.txt", greeting}}));
        ASSERT_EQ(chmod("program", 0755), 0);
        auto run = run_child({scratch.path() + "/program"});
        EXPECT_EQ(run.exit_code, 0) << greet.language;
        EXPECT_EQ(run.output, as_text_stream(greeting)) << greet.language;
        EXPECT_EQ(run.errors, "") << greet.language;
    }
}

TEST(SelfReading, WithoutTheMemberOrALibraryItFails) {
    ScratchDirectory scratch;
    for (const GreetProgram& greet : greet_programs) {
        auto bare = run_child({greet.path});
        EXPECT_EQ(bare.exit_code, 1) << greet.language;
        EXPECT_EQ(bare.output, "") << greet.language;
        EXPECT_EQ(bare.errors, as_text_stream(greet.no_library)) << greet.language;

        write_file("program", read_file(greet.path) + create_layout({{"other.bin", "x"}}));
        ASSERT_EQ(chmod("program", 0755), 0);
        auto without = run_child({scratch.path() + "/program"});
        EXPECT_EQ(without.exit_code, 1) << greet.language;
        EXPECT_EQ(without.output, "") << greet.language;
        EXPECT_EQ(without.errors, as_text_stream(greet.no_member)) << greet.language;
    }
}

}  // namespace
}  // namespace testing_support
