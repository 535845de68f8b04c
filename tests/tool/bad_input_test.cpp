// Bad input of every kind through the tool: damaged libraries for every
// command, members with hostile names, the longest command tails.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tool_test.h"

namespace testing_support {
namespace {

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
// (Delete.TheLastMemberLeavesALibraryThatEveryCommandTakes); the reader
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

// Members whose names are no plain name in the current directory: a path,
// a name that means a directory, the empty name, and a name under which a
// directory stands. They are listed as they are, never written, and what
// stands in the way stays.
TEST(HostileNames, AreListedButNeverWrittenOutsideTheCurrentDirectory) {
    ScratchDirectory scratch;
    const std::vector<std::string> hostile = {"../up", "/abs", "/etc/x", "..\\win", "a/b",
                                              "a\\b", "..", ".", "", "dir"};
    std::vector<FixtureMember> members{{"ok", "fine"}};
    std::string listed = "ok\t\t4\n\r", refused;
    for (const std::string& name : hostile) {
        members.push_back({name, "1"});
        listed += name + "\t\t1\n\r";
        refused += "File " + name + " can NOT be extracted.\n\r";
    }
    write_file("lib", create_layout(members));
    ASSERT_TRUE(make_directory("work"));
    ASSERT_EQ(chdir("work"), 0);
    ASSERT_TRUE(make_directory("dir"));
    EXPECT_EQ(bindle(" ../lib -v").output, listing_heading("../lib") + listed);
    for (const std::string& name : hostile) {
        if (name.empty()) continue;  // "-x" alone names no member
        EXPECT_EQ(bindle(" ../lib -x" + name).output, "File " + name + " can NOT be extracted.\n\r");
    }
    EXPECT_EQ(bindle(" ../lib -x*").output, refused);
    EXPECT_EQ(directory_names(), (Names{"dir", "ok"}));
    EXPECT_EQ(directory_names("dir"), Names{});
    EXPECT_EQ(read_file("ok"), "fine");
    EXPECT_EQ(directory_names(".."), (Names{"lib", "work"}));
    EXPECT_FALSE(file_exists("/abs"));
    EXPECT_FALSE(file_exists("/etc/x"));
}

TEST(LongestTails, WorkUpTo255CharactersAndNoFurther) {
    ScratchDirectory scratch;
    write_file("lib", create_layout({{"A", "alpha"}}));
    // " lib -v " and a word that the listing passes over: 254 and 255
    // characters in all.
    for (size_t length : {254u, 255u}) {
        auto run = run_child({BINDLE_PROGRAM, "lib", "-v", std::string(length - 8, 'n')});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, listing_heading("lib") + "A\t\t5\n\r") << length;
    }
    auto refused = run_child({BINDLE_PROGRAM, "lib", "-v", std::string(248, 'n')});
    EXPECT_EQ(refused.exit_code, 255);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "bindle: command line too long: at most 255 characters fit behind the program name\n");
}

}  // namespace
}  // namespace testing_support
