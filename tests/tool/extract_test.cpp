// Extracting one member or all into the current directory.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tool_test.h"

namespace testing_support {
namespace {

class Extract : public InScratchDirectory {};

TEST_F(Extract, WritesOneMemberOrAll) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}, {"EMPTY", ""}, {"a.dat", "lower"}}));
    EXPECT_EQ(bindle(" lib -xA.DAT").output, "File A.DAT correctly extracted.\n\r");
    EXPECT_EQ(read_file("A.DAT"), "alpha");
    EXPECT_EQ(bindle(" lib -xA.D").output, "File A.D is NOT in library.\n\r");
    EXPECT_EQ(bindle(" lib -xa.DAT").output, "File a.DAT is NOT in library.\n\r");
    EXPECT_EQ(directory_names(), (Names{"A.DAT", "lib"})) << "a member not found makes no file";
    EXPECT_EQ(bindle(" lib -xEMPTY").output, "File EMPTY correctly extracted.\n\r");
    EXPECT_EQ(read_file("EMPTY"), "");
    write_file("a.dat", "an older file of that name, longer than the member");
    EXPECT_EQ(bindle(" lib -xa.dat").output, "File a.dat correctly extracted.\n\r");
    EXPECT_EQ(read_file("a.dat"), "lower");
    EXPECT_EQ(temporary_files(), Names{});
}

// Every entry of the call table that reaches the system, counted (the
// creation mask takes two calls of the system: read, then put back).
int system_calls_made = 0;

template <auto member, int weight>
struct CountedCall;

template <typename Result, typename... Arguments, Result (*SystemCalls::*member)(Arguments...), int weight>
struct CountedCall<member, weight> {
    static Result call(Arguments... arguments) {
        system_calls_made += weight;
        return (default_system_calls.*member)(arguments...);
    }
};

void count_system_calls() {
#define COUNT(entry) system_calls.entry = CountedCall<&SystemCalls::entry, 1>::call
    COUNT(open), COUNT(close), COUNT(read), COUNT(pread), COUNT(write), COUNT(seek), COUNT(copy_range), COUNT(fstat);
    COUNT(stat), COUNT(lstat), COUNT(fchmod), COUNT(fchown), COUNT(fsync), COUNT(start_writeback), COUNT(flock);
    COUNT(unlink), COUNT(rename_replace), COUNT(open_unnamed), COUNT(link_unnamed);
    COUNT(link_descriptor);
    system_calls.creation_mask = CountedCall<&SystemCalls::creation_mask, 2>::call;
    COUNT(hold_signals), COUNT(realpath), COUNT(duplicate_above), COUNT(open_at), COUNT(stat_at), COUNT(rename_at);
    COUNT(unlink_at), COUNT(path_of), COUNT(list_attributes), COUNT(get_attribute);
    COUNT(set_attribute), COUNT(pause_milliseconds);
#undef COUNT
}

// What extracting every member costs the system, per member: the calls of a
// library twice as large less those of the smaller, over the members added.
TEST_F(Extract, AllTakesAtMostSixSystemCallsAMember) {
    SKIP_ON_WINDOWS("no unnamed files there: each member goes through a named temporary file and its rename");
    int calls[2];
    for (int size : {0, 1}) {
        std::vector<FixtureMember> members;
        for (int i = 0; i < 100 * (size + 1); ++i) members.push_back({"m" + std::to_string(i), patterned(100, i)});
        const std::string directory = "out" + std::to_string(size);
        write_file(directory + ".lib", create_layout(members));
        ASSERT_TRUE(make_directory(directory.c_str()));
        ASSERT_EQ(chdir(directory.c_str()), 0);
        SystemCallsGuard guard;
        count_system_calls();
        system_calls_made = 0;
        EXPECT_EQ(bindle(" ../" + directory + ".lib -x*").output, "All files extracted.\n\r");
        calls[size] = system_calls_made;
        ASSERT_EQ(chdir(".."), 0);
        EXPECT_EQ(read_file(directory + "/m7"), patterned(100, 7));
    }
    EXPECT_LE(calls[1] - calls[0], 6 * 100) << calls[0] << " calls for 100 members, " << calls[1] << " for 200";
}

TEST_F(Extract, AllLooksEachNameUpFromTheHead) {
    write_file("lib", create_layout({{"DUP", "first"}, {"ONE", "1"}, {"DUP", "second"}}));
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*.raw").output, "All files extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"DUP", "ONE"}));
    EXPECT_EQ(read_file("DUP"), "first");
    EXPECT_EQ(read_file("ONE"), "1");
}

TEST_F(Extract, NeverWritesThroughALink) {
    write_file("lib", create_layout({{"link", "member"}, {"dangling", "member"}}));
    write_file("target", "kept");
    MAKE_SYMBOLIC_LINK("target", "link");
    MAKE_SYMBOLIC_LINK("nowhere", "dangling");
    EXPECT_EQ(bindle(" lib -xlink").output, "File link correctly extracted.\n\r");
    EXPECT_EQ(read_file("target"), "kept");
    EXPECT_EQ(read_file("link"), "member") << "the link itself was replaced";
    // A dangling link is replaced too; nothing is written where it points.
    EXPECT_EQ(bindle(" lib -xdangling").output, "File dangling correctly extracted.\n\r");
    EXPECT_EQ(read_file("dangling"), "member");
    EXPECT_FALSE(file_exists("nowhere"));
}

TEST_F(Extract, NeverWritesOverTheLibraryItself) {
    // A library that holds an older copy of itself, as adding it to itself
    // makes: extracting that copy would throw away what came after it.
    const std::string library = create_layout({{"game.lib", "the older library"}, {"A", "alpha"}});
    write_file("game.lib", library);
    std::error_code failed;
    std::filesystem::create_hard_link("game.lib", "other.lib", failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(bindle(" game.lib -xgame.lib").output, "File game.lib can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" other.lib -x*").output, "File game.lib can NOT be extracted.\n\r")
        << "a second name of the library is the library too";
    EXPECT_EQ(read_file("game.lib"), library);
    EXPECT_EQ(read_file("A"), "alpha");
    EXPECT_EQ(temporary_files(), Names{});
}

// Closes the descriptor and reports a failure, as a file system that finds
// a write error only on closing does, for every file but the library "lib".
int close_failing_but_library(int fd) {
#ifdef _WIN32
    return ::close(fd);
#else
    char link_path[64], path[PATH_MAX];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link_path, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char* name = strrchr(path, '/');
    bool library = name && strcmp(name, "/lib") == 0;
    ::close(fd);
    if (library) return 0;
    errno = EIO;
    return -1;
#endif
}

TEST_F(Extract, ReportsAFailureFoundOnClosing) {
    SKIP_ON_WINDOWS("the name of a descriptor's file is looked up in /proc");
    write_file("lib", create_layout({{"NEW", "new member"}, {"OLD", "new member"}}));
    write_file("OLD", "kept");
    SystemCallsGuard guard;
    system_calls.close = close_failing_but_library;
    EXPECT_EQ(bindle(" lib -xNEW").output, "File NEW can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" lib -xOLD").output, "File OLD can NOT be extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"OLD", "lib"}));
    EXPECT_EQ(read_file("OLD"), "kept");
}

// A member name given is cut at 13 characters, one more than a stored name
// holds, so that a longer one never matches.
TEST_F(Extract, ValuesAreCutAt13Characters) {
    write_file("lib", create_layout({{"ABCDEFGH.XYZ", "twelve"}}));
    const std::pair<std::string, std::string> cases[] = {
        {"ABCDEFGH.XYZW", "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        {"ABCDEFGH.XYZWVU", "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        // The longest value: with " lib -x" the tail's 255 characters.
        {"ABCDEFGH.XYZ" + std::string(236, 'W'), "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        {"ABCDEFGH.XYZ", "File ABCDEFGH.XYZ correctly extracted.\n\r"},
    };
    for (const auto& [value, message] : cases) EXPECT_EQ(bindle(" lib -x" + value).output, message) << value;
    EXPECT_EQ(read_file("ABCDEFGH.XYZ"), "twelve");
}

}  // namespace
}  // namespace testing_support
