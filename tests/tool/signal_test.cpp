// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT at several moments of a large edit
// or extraction: the program ends as the signal ends it, the library is the
// old one or the new one, no temporary file is left and no partial file
// stands under a member's name.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "fatal_signals.h"
#include "large_library.h"
#include "system_calls.h"
#include "temporary_file.h"
#include "tool_test.h"

namespace testing_support {
namespace {

struct SignalCommand {
    const char* name;
    std::vector<std::string> arguments;  // after the program and the library
    std::string message;                 // of a run to its end
    bool extracts;                       // writes members into out/
};

void PrintTo(const SignalCommand& c, std::ostream* os) { *os << c.name; }

class Signals : public LargeLibrary, public testing::WithParamInterface<std::tuple<SignalCommand, BindleProgram>> {
protected:
    // Runs the command (an extraction from out/, where it writes), signalled
    // after `after` microseconds when that is not -1.
    ChildRun run(long long after, int signal_number) {
        const SignalCommand& command = std::get<0>(GetParam());
        std::vector<std::string> argv{std::get<1>(GetParam()).path, command.extracts ? "../game.lib" : "game.lib"};
        for (const std::string& argument : command.arguments) argv.push_back(argument);
        if (command.extracts) {
            EXPECT_EQ(chdir("out"), 0);
        }
        ChildRun result = run_child(argv, {-1, after, signal_number});
        if (command.extracts) {
            EXPECT_EQ(chdir(".."), 0);
        }
        return result;
    }

    void start_over() {
        write_file("game.lib", old_library);
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
    }
};

// A member written out is whole, or not there.
void expect_whole_members(const std::string& where) {
    for (const std::string& name : directory_names("out"))
        EXPECT_TRUE(read_file("out/" + name) == read_file(name)) << where << ": out/" << name << " is not whole";
}

TEST_P(Signals, EndTheProgramWithNothingHalfDoneOrLeftBehind) {
    const SignalCommand& command = std::get<0>(GetParam());
    start_over();
    auto started = std::chrono::steady_clock::now();
    ChildRun whole = run(-1, 0);
    long long length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(whole.output, command.message);
    const std::string new_library = read_file("game.lib");

    int survived = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int quarter = 1; quarter <= 3; ++quarter) {
            std::string where = std::string(strsignal(signal_number)) + " at " + std::to_string(quarter) + "/4";
            start_over();
            ChildRun stopped = run(length * quarter / 4, signal_number);
            if (stopped.killed) {
                ++survived;
                EXPECT_EQ(stopped.signal, signal_number) << where;
            } else {
                EXPECT_EQ(stopped.output, command.message)
                    << where << ": ended first, exit code " << stopped.exit_code << ", signal " << stopped.signal
                    << ", errors: " << stopped.errors;
            }
            Likeness left = compare_file("game.lib", old_library, new_library);
            EXPECT_TRUE(left.first || left.second) << where << ": the library is neither the old nor the new one";
            EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << where;
            EXPECT_EQ(temporary_files("out"), std::vector<std::string>{}) << where;
            if (command.extracts) expect_whole_members(where);
        }
    }
    std::cout << "[ signals  ] " << command.name << " (" << std::get<1>(GetParam()).name << " temporary files): "
              << survived << " of 12 signals arrived during the command, " << length / 1000 << " ms a run\n";
}

// The same for -x* of many small members, which on a file system that makes
// files side by side (a memory file system, ext4) two threads write: the
// request reaches the thread that started the others, and the program ends
// by it with every member written out whole and no file without a name
// linked half-written.
TEST(SignalsSideBySide, EndExtractionWithEveryMemberWrittenWhole) {
    ScratchDirectory scratch{large_scratch_base()};
    std::vector<FixtureMember> members;
    for (int i = 0; i < 20000; ++i) members.push_back({"m" + std::to_string(i), pseudo_random(100 + i % 200, i)});
    write_file("game.lib", create_layout(members));
    auto extract = [](long long after, int signal_number) {
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
        EXPECT_EQ(chdir("out"), 0);
        ChildRun result = run_child({BINDLE_PROGRAM, "../game.lib", "-x*"}, {-1, after, signal_number});
        EXPECT_EQ(chdir(".."), 0);
        return result;
    };
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(extract(-1, 0).output, "All files extracted.\n\r");
    long long length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    int survived = 0;
    for (int signal_number : {SIGINT, SIGTERM}) {
        for (int quarter = 1; quarter <= 3; ++quarter) {
            std::string where = std::string(strsignal(signal_number)) + " at " + std::to_string(quarter) + "/4";
            ChildRun stopped = extract(length * quarter / 4, signal_number);
            if (stopped.killed) {
                ++survived;
                EXPECT_EQ(stopped.signal, signal_number) << where;
            } else {
                EXPECT_EQ(stopped.output, "All files extracted.\n\r") << where;
            }
            EXPECT_EQ(temporary_files("out"), std::vector<std::string>{}) << where;
            for (const std::string& name : directory_names("out")) {
                size_t ordinal = std::stoul(name.substr(1));
                ASSERT_TRUE(ordinal < members.size() && read_file("out/" + name) == members[ordinal].data)
                    << where << ": out/" << name << " is not whole";
            }
        }
    }
    std::cout << "[ signals  ] extract_all of 20,000 small members: " << survived << " of 6 signals arrived during the command, "
              << length / 1000 << " ms a run\n";
}

// A signal the very moment a named temporary file has been made: it must
// still find the file noted for removal.
int unnamed_files_unsupported(int, uint32_t) {
    errno = EOPNOTSUPP;
    return -1;
}

int open_then_signal(int directory, const char* path, int flags, uint32_t mode) {
    int fd = default_system_calls.open_at(directory, path, flags, mode);
    if (flags & SYSTEM_OPEN_EXCLUSIVE) raise(SIGTERM);
    return fd;
}

TEST(SignalAtCreation, RemovesTheNamedTemporaryFileJustMade) {
    ScratchDirectory scratch;
    EXPECT_EXIT(
        {
            system_calls.open_unnamed = unnamed_files_unsupported;
            system_calls.open_at = open_then_signal;
            fatal_signals_install();
            TemporaryFile file;
            temporary_create(&file, 0, 0);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Signals,
    testing::Combine(
        testing::Values(
            SignalCommand{"create", {"-freverse.lst"}, LargeLibrary::reverse_created(), false},
            SignalCommand{"add", {"-aadded.bin"}, "File added.bin correctly added.\n\r", false},
            SignalCommand{"delete", {"-dpart8.bin"}, "File part8.bin correctly deleted.\n\r", false},
            SignalCommand{"extract", {"-xpart8.bin"}, "File part8.bin correctly extracted.\n\r", true},
            SignalCommand{"extract_all", {"-x*"}, "All files extracted.\n\r", true}),
        testing::ValuesIn(both_programs)),
    [](const testing::TestParamInfo<std::tuple<SignalCommand, BindleProgram>>& parameter) {
        return std::string(std::get<0>(parameter.param).name) + "_" + std::get<1>(parameter.param).name;
    });

}  // namespace
}  // namespace testing_support
