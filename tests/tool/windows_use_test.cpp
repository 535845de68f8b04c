// Libraries that another program holds while they are edited, as happens
// on Windows: a running program that carries its data, and a library that a
// reader holds open. Windows replaces neither while it is held (unless the
// file system gives POSIX renames), so an edit either takes effect and says
// so, or says that it failed and leaves the library as it was.
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "library_reader.h"
#include "tool_test.h"

namespace testing_support {
namespace {

class WindowsUse : public InScratchDirectory {};

ChildRun bindle_child(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{BINDLE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run = run_child(argv, {-1, 20 * 1000 * 1000, 9, ""});
    EXPECT_FALSE(run.killed) << "bindle hung";
    return run;
}

// A program started and left running until the object ends.
class Running {
public:
    explicit Running(const std::string& program) {
        STARTUPINFOA start = {};
        start.cb = sizeof start;
        std::string line = "\"" + program + "\" 30000";
        started_ = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                  nullptr, &start, &process_);
        if (started_) Sleep(200);
    }
    ~Running() {
        if (!started_) return;
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool started() const { return started_; }

private:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

// An edit of a held library: the new library and the message of success,
// or the old library and a message of failure, and no temporary file.
void expect_true_outcome(const ChildRun& run, const std::string& success, const std::string& before,
                         const std::string& after, const std::string& library) {
    if (run.output == success) {
        EXPECT_EQ(read_file(library), after) << "the edit said it was done";
    } else {
        EXPECT_NE(run.output.find("NOT"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(library), before) << run.output;
    }
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(WindowsUse, ARunningProgramThatCarriesItsDataIsReadAndEditedTruthfully) {
    const std::string library = create_layout({{"data.txt", "carried"}}, read_file(WINDOWS_SLEEPER));
    write_file("sleeper.exe", library);
    Running running(scratch.path() + "/sleeper.exe");
    ASSERT_TRUE(running.started());
    EXPECT_EQ(bindle_child({"sleeper.exe", "-v"}).output, listing_heading("sleeper.exe") + "data.txt\t7\n\r");
    EXPECT_EQ(bindle_child({"sleeper.exe", "-xdata.txt"}).output, "File data.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("data.txt"), "carried");
    EXPECT_EQ(bindle_child({"sleeper.exe", "-ddata.txt"}).output, "Can NOT open the library.\n\r")
        << "a running program is never opened for writing";
    EXPECT_EQ(read_file("sleeper.exe"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(WindowsUse, ALibraryThatAReaderHoldsOpenIsEditedTruthfully) {
    const std::string before = create_layout({{"A", "alpha"}});
    write_file("lib", before);
    write_file("B", "bravo");
    LibHandle reader = lib_open("lib");
    ASSERT_NE(reader, 0);
    const std::string after = add_layout(before, {"B", "bravo"});
    ChildRun added = bindle_child({"lib", "-aB"});
    expect_true_outcome(added, "File B correctly added.\n\r", before, after, "lib");
    lib_close(reader);
    EXPECT_EQ(bindle_child({"lib", "-aB"}).output, "File B correctly added.\n\r") << "once the reader let go";
}

}  // namespace
}  // namespace testing_support
