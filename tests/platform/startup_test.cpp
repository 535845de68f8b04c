/*
 * Runs the start-up probe as a child process and compares what it prints: the length of the
 * command tail, the tail itself and the program's own path. The exit code comes back through the
 * same run. A refused command line must leave the output empty, with the reason on the error
 * stream and 255 as the code, which shows that the entry routine was not reached.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

using testing_support::run_child;
using testing_support::ScratchDirectory;

// Resolved without throwing; if that fails, the path as built is compared instead.
std::string probe_path() {
    std::error_code failed;
    std::string resolved = std::filesystem::canonical(STARTUP_PROBE, failed).string();
    return failed ? STARTUP_PROBE : resolved;
}

struct TailCase {
    std::vector<std::string> arguments;
    std::string tail;
};

TEST(Startup, EveryArgumentStandsBehindOneSpace) {
    // An empty argument still gets its space, so "" and "-v" give two. With 254 characters and
    // their space, the last tail is 255 long, the most that is accepted.
    const TailCase cases[] = {
        {{}, ""},
        {{"lib", "-v"}, " lib -v"},
        {{"", "-v"}, "  -v"},
        {{"a\tb", "c,d"}, " a\tb c,d"},
        {{"-x*"}, " -x*"},
        {{std::string(254, 'w')}, " " + std::string(254, 'w')},
    };
    for (const TailCase& c : cases) {
        std::vector<std::string> argv{STARTUP_PROBE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto run = run_child(argv);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, "length=" + std::to_string(c.tail.size()) + "\ntail=" + c.tail + "\npath=" +
                                  probe_path() + "\n");
        EXPECT_EQ(run.errors, "");
    }
}

TEST(Startup, ATailOver255CharactersIsRefusedBeforeTheProgramRuns) {
    // One space and 255 characters make 256, one too many.
    auto run = run_child({STARTUP_PROBE, std::string(255, 'w')});
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "startup_probe: command line too long: at most 255 characters fit behind the program name\n");
}

TEST(Startup, AnArgumentHoldingASpaceIsRefusedBeforeTheProgramRuns) {
    // The tail cannot tell such a space from the one between two arguments:
    // "important notes.lib" would name the file "important".
    auto run = run_child({STARTUP_PROBE, "important notes.lib", "-flist"});
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "startup_probe: an argument may not hold a space: 'important notes.lib'\n");
}

TEST(Startup, TheExitCodeIsTheLow8BitsOfResultOrExit) {
    EXPECT_EQ(run_child({STARTUP_PROBE, "return=7"}).exit_code, 7);
    // 258 is 0x102, whose low 8 bits are 2; the 300 below leaves 44.
    EXPECT_EQ(run_child({STARTUP_PROBE, "return=258"}).exit_code, 2);
    auto early = run_child({STARTUP_PROBE, "exit=300"});
    EXPECT_EQ(early.exit_code, 300 & 0xFF);
    EXPECT_EQ(early.output, "length=9\ntail= exit=300\npath=" + probe_path() + "\n") << "output before the exit is kept";
}

TEST(Startup, TheOwnPathIsTheExecutableNotArgv0) {
    ScratchDirectory scratch;
    MAKE_SYMBOLIC_LINK(probe_path().c_str(), "alias");
    // Started through the link, so argv[0] ends in "alias" while the expected path does not.
    auto run = run_child({scratch.path() + "/alias"});
    EXPECT_EQ(run.output, "length=0\ntail=\npath=" + probe_path() + "\n");
}

}  // namespace
