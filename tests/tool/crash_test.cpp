// A bindle killed at any moment of create, add or delete leaves the library
// byte for byte the old one or the new one, never anything else; on a disk
// that fills up part-way, the library is untouched and the message says so.
//
// The crash runs kill a child with SIGKILL at random moments of a command
// on a library of more than 64 MiB (large_library.h). BINDLE_CRASH_KILLS
// sets how many kills land while the command still runs (200 by default; a
// quarter of that for the program with named temporary files, which only
// counts what a kill leaves behind there); the seed is fixed, so a run can be
// repeated.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include "large_library.h"
#include "tool_test.h"

namespace testing_support {
namespace {

int wanted_kills() {
    const char* setting = getenv("BINDLE_CRASH_KILLS");
    return setting ? atoi(setting) : 200;
}

void remove_temporary_files() {
    for (const std::string& name : temporary_files()) std::filesystem::remove(name);
}

struct CrashCommand {
    const char* name;
    std::vector<std::string> arguments;  // after the program
    std::string message;                 // of a run to its end
};

void PrintTo(const CrashCommand& c, std::ostream* os) { *os << c.name; }

class Crash : public LargeLibrary, public testing::WithParamInterface<std::tuple<CrashCommand, BindleProgram>> {};

TEST_P(Crash, AKillAtAnyMomentLeavesTheOldOrTheNewLibrary) {
    const CrashCommand& command = std::get<0>(GetParam());
    const BindleProgram& program = std::get<1>(GetParam());
    std::vector<std::string> argv{program.path, "game.lib"};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    const int wanted = program.path == std::string(BINDLE_PROGRAM) ? wanted_kills() : (wanted_kills() + 3) / 4;

    // One run to its end gives the new library and the command's length.
    auto started = std::chrono::steady_clock::now();
    ChildRun whole = run_child(argv);
    long long length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(whole.output, command.message);
    const std::string new_library = read_file("game.lib");
    ASSERT_NE(new_library, old_library);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long long> moment(0, length + length / 10);
    int kills = 0, finished = 0, old_kept = 0, new_found = 0, left_temporary = 0;
    write_file("game.lib", old_library);
    for (int attempt = 0; kills < wanted && attempt < 20 * wanted; ++attempt) {
        ChildRun run = run_child(argv, {-1, moment(random)});
        Likeness left = compare_file("game.lib", old_library, new_library);
        bool is_old = left.first, is_new = left.second;
        ASSERT_TRUE(is_old || is_new) << "attempt " << attempt << ": a library of " << left.size
                                      << " bytes that is neither the old nor the new one";
        bool temporary = !temporary_files().empty();
        if (run.killed) {
            ++kills;
            old_kept += is_old;
            new_found += is_new;
            left_temporary += temporary;
        } else {
            ++finished;
            EXPECT_TRUE(is_new);
            EXPECT_FALSE(temporary);
            EXPECT_EQ(run.output, command.message);
        }
        remove_temporary_files();  // what a kill left, so that every run starts alike
        if (is_new) write_file("game.lib", old_library);
    }
    std::cout << "[ crash    ] " << command.name << " (" << program.name << " temporary files): " << kills
              << " kills during the command (" << old_kept << " left the old library, " << new_found
              << " the new one; " << left_temporary << " left a temporary file), " << finished
              << " runs ended first; " << length / 1000 << " ms a run\n";
    EXPECT_GE(kills, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Crash,
    testing::Combine(
        testing::Values(CrashCommand{"create", {"-freverse.lst"}, LargeLibrary::reverse_created()},
                        CrashCommand{"add", {"-aadded.bin"}, "File added.bin correctly added.\n\r"},
                        CrashCommand{"delete", {"-dpart8.bin"}, "File part8.bin correctly deleted.\n\r"}),
        testing::ValuesIn(both_programs)),
    [](const testing::TestParamInfo<std::tuple<CrashCommand, BindleProgram>>& parameter) {
        return std::string(std::get<0>(parameter.param).name) + "_" + std::get<1>(parameter.param).name;
    });

// A disk that fills up part-way, as a limit on the size of the files the
// child writes: the library stays as it was, no temporary or partial file
// is left, and the message says the command failed.
struct FullDiskCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public testing::TestWithParam<FullDiskCase> {
protected:
    ScratchDirectory scratch;
};

TEST_P(FullDisk, StopsPartWayWithTheLibraryIntactAndAClearMessage) {
    SKIP_ON_WINDOWS("a child's files have no size limit there (RLIMIT_FSIZE) to stand for a full disk");
    const FullDiskCase& c = GetParam();
    write_file("a.bin", pseudo_random(300000, 1));
    write_file("b.bin", pseudo_random(200000, 2));
    write_file("added.bin", pseudo_random(100000, 3));
    write_file("list", "a.bin b.bin");
    ASSERT_EQ(run_child({BINDLE_PROGRAM, "game.lib", "-flist"}).exit_code, 0);
    const std::string library = read_file("game.lib");
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    std::vector<std::string> argv{BINDLE_PROGRAM, "../game.lib"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    for (long long limit : {0LL, 4096LL, 65536LL, 150000LL, 199999LL}) {  // below every output
        ChildRun run = run_child(argv, {limit, -1});
        EXPECT_EQ(run.exit_code, 0) << limit;
        EXPECT_EQ(run.output, c.message) << "limit " << limit;
        EXPECT_TRUE(read_file("../game.lib") == library) << "limit " << limit;
        EXPECT_EQ(temporary_files(".."), Names{}) << limit;
        EXPECT_EQ(directory_names(), Names{}) << "no partial file, limit " << limit;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FullDisk,
    testing::Values(FullDiskCase{"create", {"-f../list"}, "Can NOT create ../game.lib library.\n\r"},
                    FullDiskCase{"add", {"-a../added.bin"}, "File ../added.bin can NOT be added.\n\r"},
                    FullDiskCase{"delete", {"-db.bin"}, "File b.bin can NOT be deleted.\n\r"},
                    FullDiskCase{"extract", {"-xa.bin"}, "File a.bin can NOT be extracted.\n\r"},
                    FullDiskCase{"extract_all", {"-x*"},
                                 "File a.bin can NOT be extracted.\n\rFile b.bin can NOT be extracted.\n\r"}),
    [](const testing::TestParamInfo<FullDiskCase>& parameter) { return std::string(parameter.param.name); });

}  // namespace
}  // namespace testing_support
