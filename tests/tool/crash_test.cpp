// A bindle killed at any moment of create, add or delete leaves the library
// byte for byte the old one or the new one, never anything else; on a disk
// that fills up part-way, the library is untouched and the message says so.
//
// The crash runs kill a child with SIGKILL at random moments of a command
// on a library of more than 64 MiB, on a memory file system when there is
// one (a kill does not lose what the page cache holds, so the disk adds
// nothing to what is tested). BINDLE_CRASH_KILLS sets how many kills land
// while the command still runs (200 by default); the seed is fixed, so a
// run can be repeated.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include "bindle_run.h"
#include "library_fixture.h"

namespace testing_support {
namespace {

using Names = std::vector<std::string>;

// /dev/shm where it has room for two runs side by side (each holds an old
// library, a new one and a temporary file of some 70 MiB), else the
// temporary directory.
std::string scratch_base() {
    const unsigned long long needed = 512ull << 20;
    struct statvfs room;
    if (std::filesystem::is_directory("/dev/shm") && statvfs("/dev/shm", &room) == 0 &&
        static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= needed)
        return "/dev/shm";
    return "";
}

int wanted_kills() {
    const char* setting = getenv("BINDLE_CRASH_KILLS");
    return setting ? atoi(setting) : 200;
}

std::string pseudo_random(size_t size, uint64_t seed) {
    std::string data(size, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        memcpy(&data[i], &state, 8);
    }
    return data;
}

// Whether the file holds exactly the bytes of `first` or of `second`, read
// in pieces, as the libraries are large.
struct Likeness {
    bool first, second;
    size_t size;
};

Likeness compare_file(const std::string& name, const std::string& first, const std::string& second) {
    Likeness likeness{true, true, 0};
    FILE* file = fopen(name.c_str(), "rb");
    if (!file) return {false, false, 0};
    static char chunk[1 << 20];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        size_t at = likeness.size;
        likeness.first = likeness.first && at + got <= first.size() && memcmp(chunk, first.data() + at, got) == 0;
        likeness.second = likeness.second && at + got <= second.size() && memcmp(chunk, second.data() + at, got) == 0;
        likeness.size += got;
    }
    fclose(file);
    likeness.first = likeness.first && likeness.size == first.size();
    likeness.second = likeness.second && likeness.size == second.size();
    return likeness;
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

class Crash : public testing::TestWithParam<CrashCommand> {
protected:
    void SetUp() override {
        // 17 members of 4 MiB and one of 1 MiB: a library of 69 MiB.
        Names names;
        for (int i = 0; i < 17; ++i) {
            std::string name = "part" + std::to_string(i) + ".bin";
            write_file(name, pseudo_random(4 << 20, static_cast<uint64_t>(i)));
            names.push_back(name);
        }
        write_file("added.bin", pseudo_random(1 << 20, 99));
        std::string list;
        for (const std::string& name : names) list += name + "\n";
        write_file("forward.lst", list);
        std::reverse(names.begin(), names.end());
        list.clear();
        for (const std::string& name : names) list += name + "\n";
        write_file("reverse.lst", list);
        ASSERT_EQ(run_child({BINDLE_PROGRAM, "game.lib", "-fforward.lst"}).exit_code, 0);
        old_library = read_file("game.lib");
        ASSERT_GT(old_library.size(), 64u << 20);
    }

    ScratchDirectory scratch{scratch_base()};
    std::string old_library;
};

TEST_P(Crash, AKillAtAnyMomentLeavesTheOldOrTheNewLibrary) {
    const CrashCommand& command = GetParam();
    std::vector<std::string> argv{BINDLE_PROGRAM, "game.lib"};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());

    // One run to its end gives the new library and the command's length.
    auto started = std::chrono::steady_clock::now();
    ChildRun whole = run_child(argv);
    long long length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(whole.output, command.message);
    const std::string new_library = read_file("game.lib");
    ASSERT_NE(new_library, old_library);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long long> moment(0, length + length / 10);
    int kills = 0, finished = 0, old_kept = 0, new_found = 0;
    write_file("game.lib", old_library);
    for (int attempt = 0; kills < wanted_kills() && attempt < 20 * wanted_kills(); ++attempt) {
        ChildRun run = run_child(argv, {-1, moment(random)});
        Likeness left = compare_file("game.lib", old_library, new_library);
        bool is_old = left.first, is_new = left.second;
        ASSERT_TRUE(is_old || is_new) << "attempt " << attempt << ": a library of " << left.size
                                      << " bytes that is neither the old nor the new one";
        if (run.killed) {
            ++kills;
            old_kept += is_old;
            new_found += is_new;
        } else {
            ++finished;
            EXPECT_TRUE(is_new);
            EXPECT_EQ(run.output, command.message);
        }
        remove_temporary_files();  // a killed command cannot clean up
        if (is_new) write_file("game.lib", old_library);
    }
    std::cout << "[ crash    ] " << command.name << ": " << kills << " kills during the command (" << old_kept
              << " left the old library, " << new_found << " the new one), " << finished
              << " runs ended first; " << length / 1000 << " ms a run\n";
    EXPECT_GE(kills, wanted_kills());
}

std::string reverse_created() {
    std::vector<std::string> names;
    for (int i = 16; i >= 0; --i) names.push_back("part" + std::to_string(i) + ".bin");
    return created_message(names);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Crash,
    testing::Values(CrashCommand{"create", {"-freverse.lst"}, reverse_created()},
                    CrashCommand{"add", {"-aadded.bin"}, "File added.bin correctly added.\n\r"},
                    CrashCommand{"delete", {"-dpart8.bin"}, "File part8.bin correctly deleted.\n\r"}),
    [](const testing::TestParamInfo<CrashCommand>& parameter) { return std::string(parameter.param.name); });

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
    const FullDiskCase& c = GetParam();
    write_file("a.bin", pseudo_random(300000, 1));
    write_file("b.bin", pseudo_random(200000, 2));
    write_file("added.bin", pseudo_random(100000, 3));
    write_file("list", "a.bin b.bin");
    ASSERT_EQ(run_child({BINDLE_PROGRAM, "game.lib", "-flist"}).exit_code, 0);
    const std::string library = read_file("game.lib");
    ASSERT_EQ(mkdir("out", 0755), 0);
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
