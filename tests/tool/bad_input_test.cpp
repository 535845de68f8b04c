// Bad input of every kind through the tool: damaged libraries for every
// command, members with hostile names, the longest command tails.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindle_run.h"
#include "library_fixture.h"

namespace testing_support {
namespace {

using Names = std::vector<std::string>;

class DamagedForEveryCommand : public testing::TestWithParam<DamagedLibrary> {
protected:
    ScratchDirectory scratch;
};

TEST_P(DamagedForEveryCommand, IsReportedAndLeftAlone) {
    const std::string& library = GetParam().library;
    for (const char* command : {" -v", " -xA", " -x*", " -dA", " -aadd.bin", " -rA B"}) {
        write_file("lib", library);
        write_file("add.bin", "x");
        ProgramRun run = bindle(std::string(" lib") + command);
        EXPECT_EQ(run.output, "Library corrupted!!\n\r") << command;
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(read_file("lib") == library) << command;
        EXPECT_EQ(directory_names(), (Names{"add.bin", "lib"})) << command;
    }
}

// An entry_count of 0 is a library without members for the tool
// (Commands.ALibraryWithoutMembersCanBeListedExtractedAndAddedTo); the reader
// refuses it with the others.
std::vector<DamagedLibrary> damaged_for_the_tool() {
    std::vector<DamagedLibrary> damaged = damaged_libraries();
    damaged.erase(std::remove_if(damaged.begin(), damaged.end(),
                                 [](const DamagedLibrary& d) { return std::string(d.what) == "entry_count 0"; }),
                  damaged.end());
    return damaged;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedForEveryCommand, testing::ValuesIn(damaged_for_the_tool()));

TEST(NotALibrary, EveryCommandSaysItCannotBeOpened) {
    ScratchDirectory scratch;
    std::string good = create_layout({{"A", "alpha"}});
    const std::string files[] = {"", "D", "DAT", good.substr(0, good.size() - 1), good + "x", "just text\n"};
    for (const std::string& content : files) {
        write_file("lib", content);
        for (const char* command : {" -v", " -xA", " -dA", " -aA", " -rA B"}) {
            EXPECT_EQ(bindle(std::string(" lib") + command).output, "Can NOT open the library.\n\r") << command;
            EXPECT_EQ(read_file("lib"), content);
        }
    }
}

TEST(HostileNames, AreListedButNeverWrittenOutsideTheCurrentDirectory) {
    ScratchDirectory scratch;
    write_file("lib", create_layout({{"../up", "1"}, {"/etc/x", "2"}, {"..\\win", "3"}, {"a/b", "4"}}));
    ASSERT_EQ(mkdir("work", 0755), 0);
    ASSERT_EQ(chdir("work"), 0);
    EXPECT_EQ(bindle(" ../lib -v").output,
              listing_heading("../lib") + "../up\t\t1\n\r/etc/x\t\t1\n\r..\\win\t\t1\n\ra/b\t\t1\n\r");
    for (const char* name : {"../up", "/etc/x", "..\\win", "a/b"})
        EXPECT_EQ(bindle(std::string(" ../lib -x") + name).output,
                  std::string("File ") + name + " can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" ../lib -x*").output,
              "File ../up can NOT be extracted.\n\rFile /etc/x can NOT be extracted.\n\r"
              "File ..\\win can NOT be extracted.\n\rFile a/b can NOT be extracted.\n\r");
    EXPECT_EQ(directory_names(), Names{});
    EXPECT_EQ(directory_names(".."), (Names{"lib", "work"}));
    EXPECT_FALSE(file_exists("/etc/x"));
}

TEST(LongestTails, WorkUpTo255CharactersAndNoFurther) {
    ScratchDirectory scratch;
    write_file("lib", create_layout({{"A", "alpha"}}));
    // " lib -x" and a value: 254 and 255 characters in all; the value is
    // cut at 13 characters.
    for (size_t length : {254u, 255u}) {
        std::string value(length - 7, 'n');
        auto run = run_child({BINDLE_PROGRAM, "lib", "-x" + value});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, "File nnnnnnnnnnnnn is NOT in library.\n\r") << length;
    }
    auto refused = run_child({BINDLE_PROGRAM, "lib", "-x" + std::string(249, 'n')});
    EXPECT_EQ(refused.exit_code, 255);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "bindle: command line too long: at most 255 characters fit behind the program name\n");
}

}  // namespace
}  // namespace testing_support
